#include "updater/run/program_steps.h"

#include "common/packages/program_version.h"
#include "updater/requests/grants_folder.h"
#include "common/plugin_engine/plugin_leftovers.h"
#include "updater/requests/plugin_requests.h"
#include "updater/run/program_update_steps.h"
#include "updater/repair/repair.h"
#include "updater/base/service_log.h"
#include "updater/repair/uninstall.h"
#include "updater/programs/updater_update.h"

namespace torva::nexory::updates {

ProgramSteps installedProgramSteps(RunWait wait) {
    const auto seamsOfRun = [wait] { return runSeams(logCallback, wait); };
    ProgramSteps steps;
    const auto repair = [](const RunFolders& folders, const ServiceNames& names) {
        return repairInstallation(folders.install, folders.updates, names);
    };
    steps.repair = repair;
    steps.run.repair = repair;
    steps.run.giveBackLeftovers = [](const RunFolders&) { return plugins::giveBackLeftovers(engineSeams()); };
    steps.run.applyPluginRequests = [](PendingFolder& pending, const RunFolders& folders, const GrantLookup& lookup) {
        return plugins::applyPluginRequests(pending, folders.install, folders.removed, lookup, engineSeams(),
                                            [](std::string_view removed) { purgeRemovedStore(std::string(removed)); });
    };
    steps.run.applyUpdaterUpdate = [seamsOfRun](PendingFolder& pending, const RunFolders& folders) {
        return applyEachSet(pending, "updater", [&](const PendingReader& reader) {
            return applyUpdaterUpdate(reader, folders.install, seamsOfRun());
        });
    };
    steps.uninstall = [seamsOfRun] {
        UninstallEnvironment environment;
        environment.seams = seamsOfRun();
        return uninstallMain(environment);
    };
    steps.versionOfImage = versionTextOfImage;
    return steps;
}

}  // namespace torva::nexory::updates
