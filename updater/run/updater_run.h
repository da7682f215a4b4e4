#pragma once
// One updater run over what waits in "Updates", in its fixed order, with the
// codes and lines the run itself writes. The steps that other parts of the
// updater own (restores, repair, leftovers, program updates, request passes)
// are handed in; a step left empty adds nothing.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "updater/requests/grants_folder.h"
#include "updater/run/outcome.h"
#include "updater/requests/pending_folder.h"
#include "updater/programs/program_update.h"
#include "updater/base/service_names.h"
#include "updater/base/updater_lock.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

namespace runcode {
inline constexpr std::int32_t installationNotProtected = 10;
inline constexpr std::int32_t pendingNotUsable = 12;
inline constexpr std::int32_t busy = 13;
inline constexpr std::int32_t exception = 14;
inline constexpr std::int32_t noLock = 15;
}  // namespace runcode

inline constexpr int maxPasses = 3;

// The folders a step works on.
struct RunFolders {
    std::string install;
    std::string updates;
    std::string pending;
    std::string authorized;
    std::string removed;
};

// The folders of the installation folder ("Updates" and the three below it).
RunFolders runFoldersOf(const std::string& installFolder);

struct RunSteps {
    std::function<void(const RunFolders&)> restoreAgent;
    std::function<void(const RunFolders&)> restoreUpdater;
    std::function<bool(const RunFolders&)> restoreApplication;  // true when it restored the program
    std::function<std::vector<std::string>(const RunFolders&, const ServiceNames&)> repair;
    std::function<std::vector<std::string>(const RunFolders&)> giveBackLeftovers;
    std::function<UpdateResult(PendingFolder&, const RunFolders&)> applyAppUpdate;
    std::function<UpdateResult(PendingFolder&, const RunFolders&)> applyAgentUpdate;
    // Reads the grants of a pass; empty: the "authorized" folder through GrantsFolder.
    std::function<std::shared_ptr<GrantsFolder>(const RunFolders&, const ServiceNames&)> readGrants;
    std::function<std::vector<std::string>(PendingFolder&, const RunFolders&, const GrantLookup&)> applyLegacyRequests;
    std::function<std::vector<std::string>(PendingFolder&, const RunFolders&, const GrantLookup&)> applyPluginRequests;
    std::function<UpdateResult(PendingFolder&, const RunFolders&)> applyUpdaterUpdate;
};

struct RunEnvironment {
    std::string installFolder;                      // installFolder() in the program
    std::chrono::milliseconds lockWait = runLockWait;
    platform::MachineLock::Sleep lockSleep;        // empty: a real sleep
    UnixClock clock = systemUnixNow;
    RunSteps steps;
};

// The run; exceptions outside the guarded steps leave it.
Outcome run(const RunEnvironment& environment);
// The run, with an exception turned into code 14 and the single line "rejected memory".
Outcome runGuarded(const RunEnvironment& environment);

}  // namespace torva::nexory::updates
