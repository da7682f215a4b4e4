#pragma once
// What a run tells the client beside the report: at most three pieces of
// coded advice and the DAWs offered in the "in which DAW" question.
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::diagnostic {

struct ClientAdvice {
    int code = 0;
    std::string productId;
    std::string product;
    bool runningFromDesktop = false;
    int freeGb = 0;
    std::string format;
    std::string cause;
    // "install-blocked": what the failure said where it happened (untranslated), or empty.
    std::string said;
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

struct Options;

// Codes 0 to 20 (17 and 18 unused); clientAdviceName gives their stable names.
namespace client_code {
enum : int {
    nexoryDamaged = 0,
    nexoryIncomplete = 1,
    serviceOff = 2,
    agentStopped = 3,
    agentStale = 4,
    offline = 5,
    firewallBlocks = 6,
    clockWrong = 7,
    nexoryOld = 8,
    logicPlace = 9,
    migrationNotDone = 10,
    formerThere = 11,
    migrationUnfinished = 12,
    installBlocked = 13,
    pluginDamaged = 14,
    formatTaken = 15,
    installIncomplete = 16,
    pluginOld = 19,
    diskFull = 20,
};
}  // namespace client_code

// At most three pieces of advice, whether a main section has a missing
// part, and the DAWs to offer; read from the assembled report.
Findings clientFindings(const juce::var& report, const Options& options);
const char* clientAdviceName(int code);
std::vector<DawChoice> dawChoices(const juce::var& daws);
// Both texts are versions and the first is the lower.
bool isOlderVersion(const std::string& version, const std::string& latest);

}  // namespace torva::nexory::diagnostic
