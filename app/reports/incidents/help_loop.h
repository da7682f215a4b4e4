#pragma once
// The help loop: the same advice shown three times within an hour for one
// product records a "helpLoop" incident; an empty advice list (nothing left
// to advise) resolves the products that had one. The state lives with the
// shell for the life of the window.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace torva::nexory::incidents {

// The first advice item of a client advice result, as the check reads it.
struct AdviceShown {
    std::string code;  // the advice's code word ("offline", "firewall", ...)
    std::string product;
    std::string format;
    std::string cause;
};

struct HelpLoopState {
    std::map<std::string, std::vector<std::int64_t>> shown;  // "<code>|<product>" -> times of the last hour
    std::set<std::string> recorded;                          // product keys with a help loop recorded
};

// `unreadable`: a section of the diagnostic could not be read, so the
// advice says nothing reliable. Goes through the record and resolve hooks.
void helpLoopCheck(HelpLoopState& state, const std::vector<AdviceShown>& advice, bool unreadable, std::int64_t now);

}  // namespace torva::nexory::incidents
