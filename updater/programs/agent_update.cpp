#include "updater/programs/agent_update.h"

#include "common/packages/program_version.h"
#include "platform/pipes/local_pipe.h"
#include "platform/processes/process.h"
#include "updater/programs/held_program.h"
#include "updater/programs/program_copies.h"

namespace torva::nexory::updates {
namespace {

using platform::WinCode;
namespace winerr = platform::winerr;
namespace svc = platform::svc;

constexpr ProgramUpdateKind agentKind{"agent", agentProgramName, 50};
constexpr int pipeTries = 100;

UpdateResult agentRejected(int code, std::string_view reason, std::uint32_t systemError, const UpdateSeams& seams) {
    return updateRejected(agentKind, code, reason, systemError, seams);
}
constexpr std::chrono::milliseconds startSettle{3000};

// Removes the held update file through its handle, or by path when no handle is open.
void removeHeld(platform::File& file, const std::string& path) {
    if (!file.isOpen() || file.deleteHeld() != winerr::success) (void)platform::deleteFile(path);
    file.close();
}

UpdateResult rejectedAfterRemoving(platform::File& updateFile, const std::string& path, int code,
                                   std::string_view reason, std::uint32_t systemError, const UpdateSeams& seams) {
    removeHeld(updateFile, path);
    return agentRejected(code, reason, systemError, seams);
}

WinCode moveWithRetries(const std::string& from, const std::string& to, const UpdateSeams& seams) {
    WinCode error = winerr::success;
    for (int attempt = 0; attempt < openAttempts; ++attempt) {
        error = platform::moveReplacing(from, to);
        if (error == winerr::success) return error;
        seams.pause(attemptPause);
    }
    return error;
}

struct RollbackContext {
    const platform::ServiceHandle& service;
    const std::string& program;
    const std::string& updateFile;
    platform::File& heldAside;
    const std::string& pipePath;
};

UpdateResult rollbackAgent(RollbackContext& context, int code, std::string_view reason, int codeUnrestored,
                           std::string_view reasonUnrestored, const UpdateSeams& seams) {
    bool restored = false;
    if (stopService(context.service, seams)) {
        if (moveWithRetries(context.program, context.updateFile, seams) == winerr::success) {
            if (context.heldAside.renameTo(context.program, false) == winerr::success) {
                restored = true;
                (void)platform::deleteFile(context.updateFile);
            } else {
                // The service must still find a program under its name.
                (void)moveWithRetries(context.updateFile, context.program, seams);
            }
        }
    }
    context.heldAside.close();
    const bool started = startAgentAndWaitForPipe(context.service, context.pipePath, seams);
    return restored && started ? agentRejected(code, reason, 0, seams)
                               : agentRejected(codeUnrestored, reasonUnrestored, 0, seams);
}

}  // namespace

bool waitServiceState(const platform::ServiceHandle& service, std::uint32_t state, int seconds,
                      const UpdateSeams& seams) {
    for (int poll = 0; poll < seconds * 5; ++poll) {
        if (poll > 0) seams.pause(attemptPause);
        const auto status = platform::queryServiceStatus(service);
        if (!status) return false;
        if (status->currentState == state) return true;
    }
    return false;
}

bool stopService(const platform::ServiceHandle& service, const UpdateSeams& seams) {
    const auto status = platform::queryServiceStatusEx(service);
    if (!status) return false;
    if (status->status.currentState == svc::stopped) return true;
    const std::uint32_t pid = status->processId;
    const platform::FileTime createdAt = pid != 0 ? platform::creationTimeOf(pid) : 0;
    const auto sent = platform::controlService(service, svc::controlStop);
    // A service that lets its stop control time out is hung (below).
    const bool unanswered = !sent && sent.error() == winerr::serviceRequestTimeout;
    if (!sent && !unanswered && sent.error() != winerr::serviceNotActive &&
        sent.error() != winerr::serviceCannotAcceptControl)
        return false;
    // Stopped counts once the service's process has ended too: until then
    // the service manager refuses a new start.
    for (int poll = 0; poll < (unanswered ? 0 : 30 * 5); ++poll) {
        if (poll > 0) seams.pause(attemptPause);
        const auto now = platform::queryServiceStatus(service);
        if (!now) return false;
        if (now->currentState == svc::stopped && (pid == 0 || !platform::processAlive(pid))) return true;
    }
    // A service that does not answer its stop, or does not stop in that
    // time, is hung and serves nobody: its process is ended, as Task Manager
    // would, so that the copy it runs is not left beside the program in place.
    if (pid == 0) return false;
    const WinCode ended = platform::terminateProcess(pid, createdAt);
    seams.logLine("service ended, no stop", ended);
    if (ended != winerr::success) return false;
    for (int poll = 0; poll < 10 * 5; ++poll) {
        if (poll > 0) seams.pause(attemptPause);
        const auto now = platform::queryServiceStatusEx(service);
        if (!now) return false;
        // A restart the service's failure actions made runs the program in place.
        if (!platform::processAlive(pid) && (now->status.currentState == svc::stopped || now->processId != pid))
            return true;
    }
    return false;
}

bool startAgentAndWaitForPipe(const platform::ServiceHandle& service, std::string_view pipePath,
                              const UpdateSeams& seams) {
    WinCode started = platform::startService(service);
    // "Already running" while the status reads stopped: the former process
    // is still being reaped by the service manager; ask again shortly.
    for (int retry = 0; started == winerr::serviceAlreadyRunning && retry < openAttempts; ++retry) {
        const auto now = platform::queryServiceStatus(service);
        if (!now || now->currentState != svc::stopped) break;
        seams.pause(attemptPause);
        started = platform::startService(service);
    }
    if (started != winerr::success && started != winerr::serviceAlreadyRunning) return false;
    if (!waitServiceState(service, svc::running, 30, seams)) return false;
    seams.pause(startSettle);
    const auto status = platform::queryServiceStatusEx(service);
    if (!status || status->status.currentState != svc::running || status->processId == 0) return false;
    for (int attempt = 0; attempt < pipeTries; ++attempt) {
        auto connection = platform::connectPipe(pipePath);
        if (connection) {
            // A pipe of the agent's name served by any other process never counts.
            const bool ours = connection->peer().pid == status->processId;
            connection->close();
            if (ours) return true;
        }
        seams.pause(attemptPause);
    }
    return false;
}

bool agentHasWorkers(const platform::ServiceHandle& service, const UpdateSeams& seams) {
    const auto status = platform::queryServiceStatusEx(service);
    if (!status) {
        seams.logLine("agent workers unknown status", status.error());
        return true;
    }
    if (status->status.currentState == svc::stopped || status->processId == 0) return false;
    const auto agent = platform::processById(status->processId);
    if (!agent) {
        if (!platform::processAlive(status->processId)) return false;  // the process is gone
        // It exists but cannot be looked into: its workers are unknown.
        seams.logLine("agent workers unknown agent", winerr::accessDenied);
        return true;
    }
    const auto processes = platform::processList();
    if (processes.empty()) {
        seams.logLine("agent workers unknown list", winerr::generalFailure);
        return true;
    }
    for (const auto& process : processes) {
        if (process.parent != agent->pid || process.pid == agent->pid) continue;
        if (process.creationTime == 0 || process.creationTime >= agent->creationTime) return true;
    }
    return false;
}

UpdateResult applyAgentUpdate(const PendingReader& pending, std::string_view installFolder, const UpdateSeams& seams,
                              const AgentTarget& target) {
    const std::string program = installPath(installFolder, agentProgramName);
    std::vector<std::uint8_t> installedBytes;
    const OpenedPackage opened = openPackage(agentKind, pending, seams, [&]() -> std::optional<UpdateResult> {
        auto bytes = platform::readFile(program, packageLimit);
        if (!bytes || bytes->empty()) return agentRejected(55, "installation", bytes ? 0 : bytes.error(), seams);
        installedBytes = std::move(*bytes);
        return std::nullopt;
    });
    if (opened.end) return *opened.end;
    const auto& entry = opened.entry;

    const std::string updatePath = installPath(installFolder, updateFileName(agentProgramName));
    platform::File updateFile;
    if (const WinCode error = createHeld(updatePath, entry, updateFile); error != winerr::success)
        return rejectedAfterRemoving(updateFile, updatePath, 60, "write", error, seams);
    if (!seams.publisherCheck || !seams.publisherCheck(updatePath, &updateFile))
        return rejectedAfterRemoving(updateFile, updatePath, 53, "publisher", 0, seams);

    const auto newVersion = versionFromImage(entry);
    const ProgramVersion installed = versionFromImage(installedBytes).value_or(ProgramVersion{});
    if (!newVersion || !isNewer(*newVersion, installed))
        return rejectedAfterRemoving(updateFile, updatePath, 54, "version", 0, seams);

    auto manager = platform::openServiceManager(svc::managerConnect);
    if (!manager) return rejectedAfterRemoving(updateFile, updatePath, 57, "service", manager.error(), seams);
    auto service = platform::openService(*manager, target.serviceName, svc::stop | svc::start | svc::queryStatus);
    if (!service) return rejectedAfterRemoving(updateFile, updatePath, 57, "service", service.error(), seams);

    if (agentHasWorkers(*service, seams)) return rejectedAfterRemoving(updateFile, updatePath, 56, "in-use", 0, seams);
    removeOtherPrevious(installFolder, agentProgramName, {});

    HeldProgram held = openProgramHeld(program, seams);
    if (held.attempts > 1)
        seams.logLine("agent waited " + std::to_string(held.attempts), held.file.isOpen() ? 0 : held.error);
    if (!held.file.isOpen()) return rejectedAfterRemoving(updateFile, updatePath, 61, "busy", held.error, seams);
    if (held.attempts > 1 && agentHasWorkers(*service, seams))
        return rejectedAfterRemoving(updateFile, updatePath, 56, "in-use", 0, seams);

    WinCode asideError = winerr::success;
    const std::string aside = putProgramAside(installFolder, agentProgramName, held.file, asideError, seams);
    if (aside.empty()) return rejectedAfterRemoving(updateFile, updatePath, 61, "busy", asideError, seams);

    if (const WinCode error = updateFile.renameTo(program, false); error != winerr::success) {
        const bool restored = held.file.renameTo(program, false) == winerr::success;
        return rejectedAfterRemoving(updateFile, updatePath, restored ? 62 : 63,
                                     restored ? "replace" : "replace-unrestored", error, seams);
    }
    updateFile.close();

    RollbackContext context{*service, program, updatePath, held.file, target.pipePath};
    if (!stopService(*service, seams))
        return rollbackAgent(context, 58, "agent-stop", 59, "agent-stop-unrestored", seams);
    if (!startAgentAndWaitForPipe(*service, target.pipePath, seams))
        return rollbackAgent(context, 64, "agent-start", 65, "agent-start-unrestored", seams);

    (void)held.file.deleteHeld();
    held.file.close();
    UpdateResult result;
    result.line = "agent installed " + versionText(*newVersion);
    seams.logLine(result.line, 0);
    return result;
}

}  // namespace torva::nexory::updates
