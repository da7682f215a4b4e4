#pragma once
// What the application knows about the agent, the account and each catalogue
// product when the user runs the diagnostic from the help screens; the help
// state hands it to the diagnostic with the run's options.
#include <map>
#include <string>
#include <vector>

namespace torva::nexory::diagnostic {

struct ProductFacts {
    std::string key;
    std::string name;
    bool updateWaiting = false;      // an older build is installed and an update may run now
    bool migrationPending = false;   // a former copy still waits in the migration
    std::vector<std::string> missingFormats;
    std::string blockCause;          // why the last install was blocked, or empty
    std::string blockFormat;
    int blockTries = 0;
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
    int migrationCount = 0;
};

}  // namespace torva::nexory::diagnostic
