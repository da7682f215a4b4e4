/*
 * Hands package files to the updater service through a folder and brings back its answer. Each
 * file is written whole under a temporary name first; a set then takes its final name either by
 * renaming one private folder or, for fixed names, file by file. The service is started and polled
 * until it stops, and its result file is searched for the line of the request. The stem that
 * dropHandOver gives is that request name, and the result stamp has to be taken before the drop,
 * since an unchanged stamp means no new answer.
 */
#include "app/update/hand_over.h"

#include <atomic>
#include <thread>

#include "app/core/program_log.h"
#include "app/core/service_start.h"
#include "app/core/updates_folder.h"
#include "common/grants/pending_names.h"
#include "common/names/names.h"
#include "platform/base/machine.h"
#include "platform/base/win_path.h"
#include "platform/processes/process.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/file_security.h"
#include "platform/services/service_manager.h"

namespace torva::nexory::updates {
namespace {

// Not a failure here: a run already under way is waited for like one just started.
constexpr platform::WinCode alreadyRunning = 1056;
constexpr platform::WinCode serviceDisabled = 1058;
constexpr std::uint32_t serviceSpecificError = 1066;

}  // namespace

namespace {

// Written whole under a temporary name the updater leaves alone, to be given
// its name afterwards: an updater run started meanwhile never reads half a file.
platform::Result<platform::File> writtenUnderTemporaryName(const std::string& folder,
                                                           std::span<const std::uint8_t> bytes) {
    const std::string temp = platform::joinPath(folder, pending::unguessableTemporaryName());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Delete access is asked for at the opening because Windows needs it to rename or delete
    // through the same handle later.
    auto file = platform::openFile(temp, platform::accessWrite | platform::accessDelete, platform::shareNone,
                                   platform::Disposition::createNew);
    if (!file) return file;
    platform::WinCode code = file->write(text);
    // Flushed while still under the temporary name, so the rename comes only after the contents
    // were written out.
    if (code == platform::winerr::success) code = file->flush();
    if (code == platform::winerr::success) return file;
    (void)file->deleteHeld();
    return platform::Result<platform::File>::failure(code);
}

// Only the two codes for a taken name lead to the owner lookup, and a failed lookup of either
// account gives false, so an unknown owner is not reported as another account.
bool anotherAccountHolds(const std::string& path, platform::WinCode code) {
    if (code != platform::winerr::alreadyExists && code != platform::winerr::fileExists) return false;
    const auto owner = platform::securityOf(path);
    const auto own = platform::lookupAccountName(platform::currentAccountName());
    return owner && own && owner->ownerSid != own->sid;
}

void logNotDropped(std::string_view logName, const std::string& path, platform::WinCode code) {
    // Another account's file under the name is said as one rather than a bare number.
    if (anotherAccountHolds(path, code))
        writeLogLine(std::string(logName) + ": not dropped, " + platform::lastPart(path) +
                     " is another account's file");
    else
        writeLogLine(std::string(logName) + ": not dropped, errno " + std::to_string(code));
}

constexpr int handOverAttempts = 3;

}  // namespace

// An earlier file under the name is deleted first. The result of that is ignored: the rename does
// not replace, so a file that stayed makes the rename fail and is reported there.
// `anotherAccountHeld` is written only on failure.
bool dropPending(std::string_view logName, const std::string& path, std::span<const std::uint8_t> bytes,
                 bool* anotherAccountHeld) {
    (void)platform::deleteFile(path);
    auto file = writtenUnderTemporaryName(platform::parentPath(path), bytes);
    platform::WinCode code = file ? file->renameTo(path, false) : file.error();
    if (code == platform::winerr::success) return true;
    // The file was written but did not get its name: it is removed through its handle so that no
    // temporary file stays behind.
    if (file) (void)file->deleteHeld();
    if (anotherAccountHeld != nullptr) *anotherAccountHeld = anotherAccountHolds(path, code);
    logNotDropped(logName, path, code);
    return false;
}

std::string dropHandOver(std::string_view logName, const std::string& folder, std::string_view subject,
                         std::span<const HandOverFile> files, bool fixedNames, bool* anotherAccountHeld) {
    const auto pathOf = [&](const std::string& stem, std::string_view extension) {
        return platform::joinPath(folder, stem + "." + std::string(extension));
    };
    if (fixedNames) {
        const std::string stem(subject);
        // The first failure ends the set with an empty stem; files dropped before it keep their
        // names, and removeOwnFixedNames can take them away.
        for (const auto& file : files)
            if (!dropPending(logName, pathOf(stem, file.extension), file.bytes, anotherAccountHeld)) return {};
        return stem;
    }
    for (int attempt = 1;; ++attempt) {
        const std::string drawn = pending::drawAttempt();
        if (drawn.empty()) {
            writeLogLine(std::string(logName) + ": not dropped, no attempt could be drawn");
            return {};
        }
        const std::string stem = pending::handOverStem(subject, drawn);
        const std::string target = platform::joinPath(folder, stem);
        // Private from its making: nobody else can open, mark or add to it.
        const std::string writing = platform::joinPath(folder, pending::unguessableTemporaryName());
        platform::WinCode code = platform::createPrivateFolder(writing);
        if (code != platform::winerr::success) {
            logNotDropped(logName, writing, code);
            return {};
        }
        for (const auto& file : files) {
            // `held` goes out of scope with each turn, before the folder is renamed, because
            // Windows does not rename a folder that has open files in it.
            auto held = writtenUnderTemporaryName(writing, file.bytes);
            const std::string name = std::string(subject) + "." + std::string(file.extension);
            code = held ? held->renameTo(platform::joinPath(writing, name), false) : held.error();
            if (code != platform::winerr::success) break;
        }
        if (code == platform::winerr::success) {
            // The whole set takes its name at once.
            auto moving = platform::openFolder(writing, platform::accessDelete, platform::shareRead);
            code = moving ? moving->renameTo(target, false) : moving.error();
            if (code == platform::winerr::success) return stem;
        }
        (void)platform::removeTree(writing, 1);
        // Only another account's entry under the target is worth a new draw. Such a collision on
        // attempts 1 and 2 loops; on attempt 3, or with a different failure at once, the set is
        // given up.
        const bool taken = anotherAccountHolds(target, code);
        if (!taken || attempt == handOverAttempts) {
            if (anotherAccountHeld != nullptr) *anotherAccountHeld = taken;
            logNotDropped(logName, taken ? target : writing, code);
            return {};
        }
    }
}

platform::WinCode removeHandOverSet(const std::string& folder, std::string_view stem) {
    // The stem must read as a set folder's name before a whole tree is removed under it.
    if (pending::subjectOfSetFolder(stem).empty()) return platform::winerr::invalidName;
    return platform::removeTree(platform::joinPath(folder, std::string(stem)), 1);
}

void removeOwnFixedNames(const std::string& folder, std::string_view subject, std::span<const HandOverFile> files) {
    const auto own = platform::lookupAccountName(platform::currentAccountName());
    if (!own) return;
    for (const auto& file : files) {
        const std::string path = platform::joinPath(folder, std::string(subject) + "." + std::string(file.extension));
        // A file whose owner cannot be read is left in place too.
        const auto owner = platform::securityOf(path);
        if (owner && owner->ownerSid == own->sid) (void)platform::deleteFile(path);
    }
}

// The space after the request keeps longer names apart: for "agent-7", the line "agent-7 ok" gives
// "ok", "agent-70 ok" does not match, and "agent-7 " with nothing after it is passed over.
std::string answerFor(const std::vector<std::string>& lines, std::string_view request) {
    for (const auto& line : lines)
        if (line.size() > request.size() + 1 && line.starts_with(request) && line[request.size()] == ' ')
            return line.substr(request.size() + 1);
    return {};
}

namespace {

// ERROR_PROCESS_ABORTED: the service's process ended without reporting its stop.
constexpr platform::WinCode processAborted = 1067;

ServiceReply runUpdaterOnce(const std::string& request, std::uint64_t stamp, const ServicePolling& polling) {
    ServiceReply reply;
    const char* kind = nullptr;
    platform::WinCode error = 0;
    const auto manager = platform::openServiceManager(platform::svc::managerConnect);
    const auto service = manager ? platform::openService(*manager, names::updaterService,
                                                         platform::svc::start | platform::svc::queryStatus)
                                 : platform::Result<platform::ServiceHandle>::failure(manager.error());
    if (!service) {
        kind = "not installed or not allowed";
        error = service.error();
        reply.unavailable = true;
    } else if (const auto started = core::startAfterLastRun(*service, polling.polls / 24,
                                                             [&polling] { std::this_thread::sleep_for(polling.pause); });
               started != platform::winerr::success && started != alreadyRunning) {
        kind = "not started";
        error = started;
        reply.crashed = started == processAborted;
    } else {
        // The state is asked before each sleep and once after the last: with the defaults, 600
        // sleeps of 200 ms make about 120 s and 601 queries at most.
        for (int sleeps = 0;; ++sleeps) {
            const auto status = platform::queryServiceStatus(*service);
            if (!status) {
                kind = "not finished";
                error = status.error();
                break;
            }
            if (status->currentState == platform::svc::stopped) {
                reply.finished = true;
                // With 1066 Windows keeps the service's own code in the second field, so that one
                // is the exit code to report.
                reply.exitCode = static_cast<std::int32_t>(status->win32ExitCode == serviceSpecificError
                                                               ? status->serviceSpecificExitCode
                                                               : status->win32ExitCode);
                break;
            }
            if (sleeps == polling.polls || (polling.stopRequested && polling.stopRequested())) {
                kind = "not finished";
                error = 0;
                break;
            }
            std::this_thread::sleep_for(polling.pause);
        }
    }
    // A disabled service can be opened and fails only at the start, so it is marked here as well.
    if (error == serviceDisabled) reply.unavailable = true;
    if (!reply.finished) {
        writeLogLine(std::string("service: ") + kind + ", error " + std::to_string(error));
        return reply;
    }
    const std::string updates = polling.updatesFolder.empty() ? updatesFolder() : polling.updatesFolder;
    // An unchanged stamp means the result file is still the one from before the drop: its lines
    // belong to an earlier run and the answer stays empty.
    if (lastResultStamp(updates) != stamp) reply.answer = answerFor(readLastResult(updates), request);
    writeLogLine("service: finished, exit " + std::to_string(reply.exitCode) + ", " + request + ": " +
                 (reply.answer.empty() ? std::string("no answer") : reply.answer));
    reply.crashed = reply.exitCode == static_cast<std::int32_t>(processAborted);
    return reply;
}

}  // namespace

// The same stamp serves both runs, since it marks the state before the drop. The second reply
// replaces the first whole, and a second crash is returned as it is; there is no third run.
ServiceReply runUpdaterService(const std::string& request, std::uint64_t stamp, const ServicePolling& polling) {
    ServiceReply reply = runUpdaterOnce(request, stamp, polling);
    // A run that crashed or was killed is no missing service: it is started
    // once more and asked again.
    if (reply.crashed && reply.answer.empty()) {
        writeLogLine("service: the run ended without its own stop, started once more");
        reply = runUpdaterOnce(request, stamp, polling);
    }
    return reply;
}

}  // namespace torva::nexory::updates
