#pragma once
// What a run tells the client beside the report: at most three pieces of
// coded advice and the DAWs offered in the "in which DAW" question.
#include <string>
#include <vector>

namespace torva::nexory::diagnostic {

struct ClientAdvice {
    int code = 0;
    std::string productId;
    std::string product;
    bool runningFromDesktop = false;
    int freeGb = 0;
    std::string format;
    std::string cause;
    std::string place;
    std::string folder;
    int count = 0;
};

struct DawChoice {
    std::string id;
    std::string name;
};

// The client findings of a run, as the help state takes them.
struct Findings {
    std::vector<ClientAdvice> clientAdvice;
    bool incomplete = false;
    std::vector<DawChoice> dawChoices;
};

}  // namespace torva::nexory::diagnostic
