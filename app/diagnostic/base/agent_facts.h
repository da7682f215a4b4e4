#pragma once
// What the application knows about the agent, the account and each catalogue
// product when the user runs the diagnostic from the help screens; the help
// state hands it to the diagnostic with the run's options. agentFactsOf
// gathers it from the session, the help state's two agent flags and the
// shell's record of blocked installs.
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/session.h"

namespace torva::nexory {

namespace diagnostic {

struct ProductFacts {
    std::string key;
    std::string name;
    bool updateWaiting = false;      // an older build is installed and an update may run now
    bool migrationPending = false;   // a former copy still waits in the migration
    bool damaged = false;            // the installed copy is known to be damaged
    std::vector<std::string> missingFormats;
    std::string blockCause;          // why the last install was blocked (a block cause's text), or empty
    std::string blockFormat;
    int blockTries = 0;
    std::string blockSaid;           // what that install's failure said to the user (untranslated), or empty
};

struct AgentFacts {
    bool connected = false;          // an account is signed in
    bool known = false;              // the facts were gathered (a default record reads as unset)
    bool agentReached = false;       // the last account reading reached the agent
    bool agentAsked = false;         // an account reading has finished since the start
    std::string agentVersion;
    std::string latestVersion;       // newest application version the update check reported
    std::map<std::string, std::string> versions;  // product key -> catalogue version
    std::vector<ProductFacts> products;
    bool migrationServiceMissing = false;
    std::vector<std::string> migrationWaiting;
    int migrationCount = 0;  // the migration's failures in a row, while products wait
};

}  // namespace diagnostic

// The shell's record of a blocked install of one product: the cause's text,
// a space and the format; and how many times it was tried.
struct BlockedInstall {
    juce::String text;
    int tries = 0;
    // The last failure's own message, as the installer gave it (untranslated).
    juce::String said;
};
using BlockedInstalls = std::map<juce::String, BlockedInstall>;

// The facts of the session as it stands. `installsPossible`: installs may
// run now; `blocked` may be null.
diagnostic::AgentFacts agentFactsOf(const ui::Session& session, bool agentReached, bool agentAsked,
                                    const juce::String& latestVersion, bool installsPossible,
                                    const BlockedInstalls* blocked);

}  // namespace torva::nexory
