#pragma once
// The options of one diagnostic run, copied into the run's environment.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/diagnostic/base/machine_file.h"
#include "app/install/found_place.h"
#include "app/diagnostic/base/agent_facts.h"

namespace torva::nexory::diagnostic {

struct Options {
    std::string bundleId;
    std::string agentPipe;       // the places derive the agent's service name from it
    std::string productName;     // names the application's folders
    std::string nexoryVersion;
    std::string storeOrigin;     // scheme and host of the store's web API
    std::optional<AgentFacts> agentFacts;
    int choice = 0;              // 0 not said, 1 one plug-in, 2 all plug-ins, else something else
    std::string product;         // key of the product asked about
    std::string productId;
    bool keepFileNames = false;  // the main variant keeps project and audio file names
    bool probeServer = true;
    File substituteRoot;         // a folder that stands for the machine; empty: the real machine
    bool probeFilesAnyway = false;
    std::vector<std::string> maskHomes;
    std::string maskId;
    std::vector<std::string> maskPeople;
    std::vector<std::string> maskHosts;
    std::vector<std::string> maskIds;
    std::vector<std::string> onlySections;  // when not empty, only these sections run
    std::function<std::string()> agentLog;  // the agent's log fetched through the agent
    int totalLimitMs = 20000;
    std::function<void(const char*)> progress;  // a section's name, when its thread finishes
    std::vector<FoundPlace> foundPlaces;
    bool writeAbout = true;

    Options() = default;
    Options(const Options&) = default;
    Options(Options&&) = default;
    Options& operator=(const Options&) = default;
    Options& operator=(Options&&) = default;
};

// The probes that read the operating system run only without a substitute root.
inline bool realMachine(const Options& options) { return options.substituteRoot.isEmpty(); }

}  // namespace torva::nexory::diagnostic
