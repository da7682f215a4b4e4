#pragma once
// What the application knows about the account, the agent and each
// catalogue product when the user runs the diagnostic: which versions are
// known, which products wait for an update or miss formats, which installs
// are blocked and why, what the migration still has to do.
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/session.h"

namespace torva::nexory {

namespace diagnostic {

struct ProductFacts {
    std::string key;
    std::string name;
    bool updateWaiting = false;
    bool migrationPending = false;
    std::vector<std::string> missingFormats;
    std::string blockCause;  // a block cause's text, or empty
    std::string blockFormat;
    int blockTries = 0;
};

struct AgentFacts {
    bool connected = false;
    bool known = false;  // false: no provider filled the record
    bool agentReached = false;
    bool agentAsked = false;
    std::string agentVersion;
    std::string latestVersion;
    std::map<std::string, std::string> versions;  // product key -> catalogue version
    std::vector<ProductFacts> products;
    bool migrationServiceMissing = false;
    std::vector<std::string> migrationWaiting;
    int migrationCount = 0;
};

}  // namespace diagnostic

// The shell's record of a blocked install of one product: the cause's text,
// a space and the format; and how many times it was tried.
struct BlockedInstall {
    juce::String text;
    int tries = 0;
};
using BlockedInstalls = std::map<juce::String, BlockedInstall>;

// The facts of the session as it stands. `installsPossible`: installs may
// run now; `blocked` may be null.
diagnostic::AgentFacts agentFactsOf(const ui::Session& session, bool agentReached, bool agentAsked,
                                    const juce::String& latestVersion, bool installsPossible,
                                    const BlockedInstalls* blocked);

}  // namespace torva::nexory
