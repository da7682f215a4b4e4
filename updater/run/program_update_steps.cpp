#include "updater/run/program_update_steps.h"

#include "common/packages/program_version.h"
#include "platform/services/service_manager.h"
#include "updater/programs/agent_update.h"
#include "updater/programs/app_update.h"
#include "updater/programs/program_copies.h"
#include "updater/base/service_log.h"

namespace torva::nexory::updates {

PendingReader pendingReaderOf(PendingFolder& folder) {
    return [&folder](std::string_view name, std::uint64_t limit) {
        TakenFile taken = folder.take(std::string(name), limit);
        PackageFile file;
        file.state = taken.state == TakenFile::State::read      ? PackageFile::State::read
                     : taken.state == TakenFile::State::refused ? PackageFile::State::refused
                                                                : PackageFile::State::absent;
        file.bytes = std::move(taken.bytes);
        return file;
    };
}

void addProgramUpdateSteps(ProgramSteps& steps, RunWait wait) {
    const auto seams = [wait] { return runSeams(logCallback, wait); };
    steps.run.restoreAgent = [seams](const RunFolders& folders) {
        restoreAgent(folders.install, seams(), [] {
            // Started without waiting and without looking at the answer.
            auto manager = platform::openServiceManager(platform::svc::managerConnect);
            if (!manager) return;
            auto service = platform::openService(*manager, ServiceNames().agent,
                                                 platform::svc::start | platform::svc::queryStatus);
            if (service) (void)platform::startService(*service);
        });
        clearInterruptedUpdate(folders.install, agentProgramName);
    };
    steps.run.restoreUpdater = [seams](const RunFolders& folders) { restoreUpdater(folders.install, seams()); };
    steps.run.restoreApplication = [seams](const RunFolders& folders) {
        const bool restored = restoreApplication(folders.install, seams());
        clearInterruptedUpdate(folders.install, applicationProgramName);
        return restored;
    };
    steps.run.applyAppUpdate = [seams](PendingFolder& pending, const RunFolders& folders) {
        return applyAppUpdate(pendingReaderOf(pending), folders.install, seams());
    };
    steps.run.applyAgentUpdate = [seams](PendingFolder& pending, const RunFolders& folders) {
        AgentTarget target;
        target.serviceName = ServiceNames().agent;
        return applyAgentUpdate(pendingReaderOf(pending), folders.install, seams(), target);
    };
}

std::optional<std::string> versionTextOfImage(const std::vector<std::uint8_t>& image) {
    const auto version = versionFromImage(image);
    if (!version) return std::nullopt;
    return versionText(*version);
}

}  // namespace torva::nexory::updates
