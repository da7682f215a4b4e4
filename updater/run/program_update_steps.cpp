#include "updater/run/program_update_steps.h"

#include "common/packages/program_version.h"
#include "platform/services/service_manager.h"
#include "updater/programs/agent_update.h"
#include "updater/programs/app_update.h"
#include "updater/programs/program_copies.h"
#include "updater/base/service_log.h"

namespace torva::nexory::updates {

PendingReader pendingReaderOf(PendingFolder& folder, std::string stem) {
    return [&folder, stem = std::move(stem)](std::string_view name, std::uint64_t limit) {
        // "<subject>.<extension>" asked: taken so from the set's folder, or
        // as "<stem>.<extension>" of loose files.
        const auto dot = name.rfind('.');
        const std::string taking =
            stem.empty() || dot == std::string_view::npos ? std::string(name) : stem + std::string(name.substr(dot));
        TakenFile taken = folder.isSetFolder(stem) ? folder.takeFromSet(stem, std::string(name), limit)
                                                   : folder.take(taking, limit);
        PackageFile file;
        file.state = taken.state == TakenFile::State::read      ? PackageFile::State::read
                     : taken.state == TakenFile::State::refused ? PackageFile::State::refused
                                                                : PackageFile::State::absent;
        file.bytes = std::move(taken.bytes);
        return file;
    };
}

UpdateResult applyEachSet(PendingFolder& folder, std::string_view subject,
                          const std::function<UpdateResult(const PendingReader&)>& apply) {
    std::vector<std::string> stems = folder.handOverStems(subject);
    if (stems.size() > handOverSetsPerPass) stems.resize(handOverSetsPerPass);
    UpdateResult combined;
    bool first = true;
    for (const auto& stem : stems) {
        UpdateResult result = apply(pendingReaderOf(folder, stem));
        if (folder.isSetFolder(stem)) folder.removeSet(stem);
        if (result.code != 0) combined.code = result.code;
        if (!result.line.empty() && stem.size() > subject.size() && result.line.starts_with(subject))
            result.line = stem + result.line.substr(subject.size());
        if (first) {
            combined.line = std::move(result.line);
            first = false;
        } else if (!result.line.empty()) {
            combined.extraLines.push_back(std::move(result.line));
        }
        for (auto& line : result.extraLines) combined.extraLines.push_back(std::move(line));
    }
    return combined;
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
        return applyEachSet(pending, "update", [&](const PendingReader& reader) {
            return applyAppUpdate(reader, folders.install, seams());
        });
    };
    steps.run.applyAgentUpdate = [seams](PendingFolder& pending, const RunFolders& folders) {
        AgentTarget target;
        target.serviceName = ServiceNames().agent;
        return applyEachSet(pending, "agent", [&](const PendingReader& reader) {
            return applyAgentUpdate(reader, folders.install, seams(), target);
        });
    };
}

std::optional<std::string> versionTextOfImage(const std::vector<std::uint8_t>& image) {
    const auto version = versionFromImage(image);
    if (!version) return std::nullopt;
    return versionText(*version);
}

}  // namespace torva::nexory::updates
