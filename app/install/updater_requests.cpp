/*
 * Turns an install or a named question into a file in the service's pending folder, covered by a
 * grant from the agent. Both roads keep one order: the file is made under a temporary name, the
 * grant is asked, and after a yes the file takes the name written in the grant. A road that stops
 * before that last step removes its temporary file. Questions then run the service and collect its
 * answers, while installs hand their paths back through `written`. Failures travel as exception
 * types, which serviceFailureCause turns into words for the records.
 */
#include "app/install/updater_requests.h"

#include <charconv>
#include <chrono>

#include "app/core/agent_request.h"
#include "app/core/login_item.h"
#include "app/core/program_log.h"
#include "app/install/updater_service.h"
#include "app/look/text_lookup.h"
#include "common/base/sha256_hex.h"
#include "common/grants/pending_names.h"
#include "common/names/names.h"
#include "common/packages/program_version.h"
#include "common/tvrc/tvrc_wipe.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"

namespace torva::nexory {
namespace {

namespace grant = updates::grant;

// Bytes given to one write. A binary of 2621440 bytes goes out as 1048576, 1048576 and 524288.
constexpr std::size_t writePiece = 1048576;

std::string diskText() { return ui::text(ui::Text::installerFailedDisk).toStdString(); }
// As a full Temp folder says it.
std::string diskFullText() { return ui::text(ui::Text::installerDiskFull).toStdString(); }

// Either code leads the callers to PendingFolderFull, whose type serviceFailureCause and
// askServiceBeforeMoves look for; other codes become a plain runtime_error.
bool diskFull(platform::WinCode code) { return code == platform::winerr::diskFull || code == 39; }

// A file of another account under a name of ours is no want of disk space.
std::string failureText(platform::WinCode code) {
    return code == platform::winerr::fileExists || code == platform::winerr::alreadyExists
               ? ui::text(ui::Text::installerRequestNameHeld).toStdString()
               : diskText();
}

// A null flag means the caller offers no way to cancel, and it reads as not set.
bool isSet(const std::atomic<bool>* flag) { return flag != nullptr && flag->load(); }

std::string temporaryRequestName() { return updates::pending::unguessableTemporaryName(); }

}  // namespace

// Returned by reference so that a test can assign to it. While it is empty, askGrant takes the
// agentRequest road instead.
std::function<Reply(std::vector<std::uint8_t> payload)>& grantAgent() {
    static std::function<Reply(std::vector<std::uint8_t>)> agent;
    return agent;
}

AgentStopped::AgentStopped() : std::runtime_error(ui::text(ui::Text::loginAgentStopped).toStdString()) {}

GrantRefused::GrantRefused() : std::runtime_error(ui::text(ui::Text::installerNotAllowed).toStdString()) {}

// An answer other than timedOut gets the internal-error text, so failed and notReady look the same
// to whoever catches this.
GrantNotGiven::GrantNotGiven(GrantAnswer answer)
    : std::runtime_error(
          ui::text(answer == GrantAnswer::timedOut ? ui::Text::statusTimeout : ui::Text::statusInternalError).toStdString()),
      timedOut_(answer == GrantAnswer::timedOut) {}

// Refused and denied end in the same exception here; the two differ in askInstallGrant, which
// refreshes the offer for refused alone. The default branch takes notReady, failed and timedOut.
void requireGrant(GrantAnswer answer) {
    switch (answer) {
    case GrantAnswer::granted: return;
    case GrantAnswer::refused:
    case GrantAnswer::denied: throw GrantRefused();
    case GrantAnswer::agentMissing: throw AgentStopped();
    default: throw GrantNotGiven(answer);
    }
}

// Tells failures apart by their type, not their text, because AgentStopped and ServiceStopped
// carry the same text. A plain runtime_error, such as the one with the missing-part text, comes
// out as "service".
std::string serviceFailureCause(const std::exception& failure) {
    if (dynamic_cast<const PendingFolderFull*>(&failure) != nullptr) return "disk-full";
    if (dynamic_cast<const AgentStopped*>(&failure) != nullptr) return "agent-stopped";
    if (const auto* notGiven = dynamic_cast<const GrantNotGiven*>(&failure))
        return notGiven->timedOut() ? "agent-unanswered" : "agent-failed";
    if (dynamic_cast<const ServiceStopped*>(&failure) != nullptr) return "service-stopped";
    if (dynamic_cast<const GrantRefused*>(&failure) != nullptr) return "not-authorised";
    return "service";
}

std::string grantText(const grant::Grant& request) { return request.text(); }

// The code string counts for two statuses: denied with "GRANT_REFUSED" gives refused, and denied
// with another code stays denied. A missing agent and a timeout both come out as failed here;
// askGrant replaces that afterwards, since it still holds the whole reply.
GrantAnswer grantAnswerOf(int status, const std::string& code) {
    switch (static_cast<ReplyStatus>(status)) {
    case ReplyStatus::ok: return GrantAnswer::granted;
    case ReplyStatus::denied: return code == "GRANT_REFUSED" ? GrantAnswer::refused : GrantAnswer::denied;
    case ReplyStatus::storageError: return code == "GRANT_NOT_READY" ? GrantAnswer::notReady : GrantAnswer::failed;
    default: return GrantAnswer::failed;
    }
}

// Works on a copy, so the caller's grant keeps its own issued value and can be asked again. A
// cancel flag that is already set gives failed without reaching the agent.
GrantAnswer askGrant(const grant::Grant& request, const std::atomic<bool>* cancelled) {
    if (isSet(cancelled)) return GrantAnswer::failed;
    grant::Grant sent = request;
    sent.issued = 1;
    const std::string text = grantText(sent);
    std::vector<std::uint8_t> payload(text.begin(), text.end());
    Reply reply = grantAgent() ? grantAgent()(std::move(payload))
                               : agentRequest(MessageType::deliveryGrant, std::move(payload),
                                              static_cast<int>(updaterSeams().grantWait.count()), cancelled);
    // A pipe that broke during the exchange is an agent that went away; one
    // that stayed silent until the wait ran out is there but hung.
    GrantAnswer answer = grantAnswerOf(static_cast<int>(reply.status), reply.code);
    // The interrupted exchange is tested before the general timeout. In the other order it would
    // become timedOut, and askGrantStarting would not start the agent's service for it.
    if (reply.status == ReplyStatus::agentMissing || (reply.status == ReplyStatus::timeout && reply.code == "AGENT_INTERRUPTED"))
        answer = GrantAnswer::agentMissing;
    else if (reply.status == ReplyStatus::timeout)
        answer = GrantAnswer::timedOut;
    // Status and code have been read by now, so the payload can be cleared before the reply goes
    // out of scope.
    tvrc::wipeBytes(reply.payload);
    return answer;
}

// Makes one repair and one repeat at most; the second answer is returned as it is, even when it is
// notReady or agentMissing again. A timedOut answer is not repeated, as that could cost a second
// full grantWait.
GrantAnswer askGrantStarting(const grant::Grant& request, const std::atomic<bool>* cancelled) {
    GrantAnswer answer = askGrant(request, cancelled);
    // The start's result is dropped because the repeated question shows whether it helped. The
    // call comes back after the service's run has ended or could not be followed, so the folder
    // has had its chance to appear.
    if (answer == GrantAnswer::notReady) {
        // The service's run makes the grants folder.
        (void)startUpdaterService();
        answer = askGrant(request, cancelled);
    } else if (answer == GrantAnswer::agentMissing) {
        // A crashed or stopped agent: its service is started, as the panel
        // does when a reading finds it missing.
        const std::string started = startAgentService();
        writeLogLine(std::string("installer: no agent for a grant, its service start: ") + agentStartLogWord(started));
        answer = askGrant(request, cancelled);
    }
    return answer;
}

// Ties the grant to one file: the request name holds the attempt, and the digest is taken from the
// very bytes that are staged. The file must later be posted under request.name, as that is the
// name the grant carries.
grant::Grant installGrantOf(const updates::PluginBinary& binary, const std::string& format, const GrantFacts& facts,
                            const std::string& attempt) {
    grant::Grant request;
    request.kind = grant::Kind::install;
    request.name = updates::pending::installRequestName(format, attempt, binary.fileName);
    request.product = facts.productId;
    request.build = facts.buildId;
    request.version = facts.version;
    request.format = format;
    request.binary = sha256Hex(binary.bytes);
    // A format without a known digest leaves archive empty, and that also clears older:
    // facts.older set to true with no digest for the format gives request.older false.
    if (const auto digest = facts.archiveDigests.find(format); digest != facts.archiveDigests.end())
        request.archive = digest->second;
    // An older build is only ever asked for with the archive it came in.
    request.older = facts.older && !request.archive.empty();
    request.replace = false;
    return request;
}

// An empty attempt means no name could be drawn, and it ends the call before the agent is asked.
std::string askInstallGrant(const updates::PluginBinary& binary, const std::string& format, const GrantFacts& facts,
                            updates::OfferRefresh* refresh, const std::atomic<bool>* cancelled) {
    const std::string attempt = updates::pending::drawAttempt();
    if (attempt.empty()) throw std::runtime_error(diskText());
    const grant::Grant request = installGrantOf(binary, format, facts, attempt);
    GrantAnswer answer = askGrantStarting(request, cancelled);
    // tried is set before the refresh runs, so a refresh that fails uses up the chance too. A
    // later call that shares the same OfferRefresh then goes straight to the refusal. The repeated
    // question uses the same request and so the same name.
    if (answer == GrantAnswer::refused && refresh != nullptr && !refresh->tried && refresh->refresh) {
        refresh->tried = true;
        // A failed refresh, or a second answer other than granted, counts as refused and ends in
        // GrantRefused.
        answer = refresh->refresh(facts.productId) && askGrant(request, cancelled) == GrantAnswer::granted
                     ? GrantAnswer::granted
                     : GrantAnswer::refused;
    }
    // Closing or signing out does not wait for the hand-over to begin.
    if (isSet(cancelled)) throw std::runtime_error(ui::text(ui::Text::installerCancelled).toStdString());
    // Comes after the cancel test on purpose: a cancelled askGrant returns failed, which would be
    // reported here as GrantNotGiven instead of as a cancelled operation.
    requireGrant(answer);
    return request.name;
}

// A closed file was either posted or already cleaned up, so nothing is left to do. Otherwise the
// file is deleted through its own handle, since a delete by path would run into the shareNone
// under which it is held.
StagedInstallRequest::~StagedInstallRequest() {
    if (!file.isOpen()) return;
    (void)file.deleteHeld();
    file.close();
}

StagedInstallRequest stageInstallRequest(const updates::PluginBinary& binary, const std::string& pendingFolder) {
    // The service takes a request as soon as it bears its name: the bytes
    // are complete and flushed under a temporary name first.
    StagedInstallRequest staged;
    staged.folder = pendingFolder;
    const std::string temporary = platform::joinPath(pendingFolder, temporaryRequestName());
    // createNew fails on an existing name instead of writing into another file. shareNone keeps
    // others from opening the file while it fills, and accessDelete is what deleting or renaming
    // through the handle needs.
    auto file = platform::openFile(temporary, platform::accessWrite | platform::accessDelete, platform::shareNone,
                                   platform::Disposition::createNew);
    // The write's own code says why: a full disk is said as one.
    const auto fail = [&](platform::WinCode code) {
        writeLogLine("installer: the install request could not be written (" + std::to_string(code) + ")");
        // The file is not open yet when openFile itself failed. Both ends of this lambda throw, so
        // the code after a call to it can count on success.
        if (staged.file.isOpen()) {
            (void)staged.file.deleteHeld();
            staged.file.close();
        }
        if (diskFull(code)) throw PendingFolderFull();
        throw std::runtime_error(failureText(code));
    };
    if (!file) fail(file.error());
    staged.file = std::move(*file);
    const std::span<const std::uint8_t> bytes = binary.bytes;
    // No bytes would skip the loop and leave an empty file that looks like a finished request, so
    // this is treated as a failed write.
    if (bytes.empty()) fail(platform::winerr::writeFault);
    for (std::size_t at = 0; at < bytes.size(); at += writePiece) {
        const std::size_t count = std::min(writePiece, bytes.size() - at);
        const platform::WinCode wrote = staged.file.write(std::span<const std::uint8_t>(bytes.data() + at, count));
        if (wrote != platform::winerr::success) fail(wrote);
    }
    // A write that succeeded may still fail to reach the disk, so the flush is checked in the same
    // way and its failure removes the file too.
    if (const platform::WinCode flushed = staged.file.flush(); flushed != platform::winerr::success) fail(flushed);
    return staged;
}

// Expects a staged file that is still open and a name that installRequestParts can split. If
// either is lacking it throws before touching the folder, and the staged file is removed by its
// destructor.
void postInstallRequest(StagedInstallRequest& staged, const std::string& requestName, std::vector<std::string>& written) {
    const auto parts = updates::pending::installRequestParts(requestName);
    if (!parts || !staged.file.isOpen()) throw std::runtime_error(diskText());
    // The closing dash keeps formats apart: the prefix for a format "ab" ends in "ab-" and so does
    // not match requests of a format "abc".
    const std::string prefix = std::string(updates::pending::installPrefix) + std::string(parts->formatId) + "-";
    // Clearing is done as far as possible: a folder that cannot be listed or a file that cannot be
    // deleted does not stop the posting.
    if (const auto listed = platform::listFolder(staged.folder)) {
        for (const auto& entry : *listed)
            if (entry.name.starts_with(prefix)) (void)platform::deleteFile(platform::joinPath(staged.folder, entry.name));
    }
    const std::string path = platform::joinPath(staged.folder, requestName);
    // The finished file takes its final name in one step, through the handle that wrote it. On
    // failure the file is deleted and closed here, so the destructor finds nothing to do.
    if (const auto renamed = staged.file.renameTo(path, false); renamed != platform::winerr::success) {
        writeLogLine("installer: the install request could not take its name (" + std::to_string(renamed) + ")");
        (void)staged.file.deleteHeld();
        staged.file.close();
        if (diskFull(renamed)) throw PendingFolderFull();
        throw std::runtime_error(failureText(renamed));
    }
    // Closing lifts the shareNone hold so that the service can open the request, and it also tells
    // the destructor to leave the file alone.
    staged.file.close();
    // Recorded after the rename has succeeded, so the list holds no path that was not posted.
    written.push_back(path);
}

// Holds a reference, so paths appended after its construction are removed as well; the vector must
// outlive it. A request that is already gone is ignored.
RequestsWithdrawn::~RequestsWithdrawn() {
    for (const std::string& path : paths) (void)platform::deleteFile(path);
}

void writeInstallRequest(const updates::PluginBinary& binary, const std::string& pendingFolder,
                         const std::string& requestName, std::vector<std::string>& written) {
    StagedInstallRequest staged = stageInstallRequest(binary, pendingFolder);
    postInstallRequest(staged, requestName, written);
}

// A missing pending folder throws before anything is written. If the grant is refused or
// cancelled, the staged file goes away as the exception leaves this function.
void handInstallRequest(const updates::PluginBinary& binary, const std::string& format, const GrantFacts& facts,
                        updates::OfferRefresh* refresh, const std::atomic<bool>* cancelled,
                        std::vector<std::string>& written) {
    StagedInstallRequest staged = stageInstallRequest(binary, existingPendingFolder());
    const std::string request = askInstallGrant(binary, format, facts, refresh, cancelled);
    postInstallRequest(staged, request, written);
}

namespace {

// Does not return, which is why callers may use their file right after the check.
[[noreturn]] void requestFailed(platform::WinCode code) {
    writeLogLine("installer: the service's request could not be written (" + std::to_string(code) + ")");
    if (diskFull(code)) throw PendingFolderFull();
    throw std::runtime_error(missingPartText());
}

}  // namespace

PendingFolderFull::PendingFolderFull() : std::runtime_error(diskFullText()) {}

// The result of the start is ignored because existingPendingFolder throws if the folder is still
// not there. The caller gets a bare path and must pass it to postRequest or delete it.
std::string stageRequest() {
    // The service's first run makes its folders.
    if (platform::entryKind(pendingFolderPath()) != platform::EntryKind::folder) (void)startUpdaterService();
    const std::string staged = platform::joinPath(existingPendingFolder(), temporaryRequestName());
    auto file = platform::openFile(staged, platform::accessWrite | platform::accessDelete, platform::shareNone,
                                   platform::Disposition::createNew);
    if (!file) requestFailed(file.error());
    if (const platform::WinCode flushed = file->flush(); flushed != platform::winerr::success) {
        (void)file->deleteHeld();
        requestFailed(flushed);
    }
    return staged;
}

// Question names are fixed, unlike those of installs, so an earlier request may still hold the
// name; hence the replacing move. The target lies in the same folder as the staged file.
std::string postRequest(const std::string& staged, const std::string& name) {
    const std::string path = platform::joinPath(platform::parentPath(staged), name);
    const platform::WinCode moved = platform::moveReplacing(staged, path);
    if (moved != platform::winerr::success) {
        (void)platform::deleteFile(staged);
        requestFailed(moved);
    }
    return path;
}

std::vector<std::string> askUpdater(const std::string& name, const std::vector<std::string>& furtherIds) {
    std::vector<std::string> ids{name};
    ids.insert(ids.end(), furtherIds.begin(), furtherIds.end());

    grant::Grant request;
    request.kind = grant::Kind::legacy;
    request.name = name + std::string(updates::pending::requestSuffix);
    const std::string staged = stageRequest();
    const GrantAnswer answer = askGrantStarting(request);
    // A refusal is an answer here, not an exception. With one further id the result is "denied"
    // followed by an empty string, so callers can index it by id as usual.
    if (answer == GrantAnswer::refused || answer == GrantAnswer::denied) {
        (void)platform::deleteFile(staged);
        std::vector<std::string> answers(ids.size());
        answers.front() = "denied";
        return answers;
    }
    // The file is deleted first because requireGrant throws for whatever answer is left at this
    // point.
    if (answer != GrantAnswer::granted) {
        (void)platform::deleteFile(staged);
        requireGrant(answer);
    }

    // Taken before the request is posted. Taken later, it could already belong to the new result,
    // and waitForAnswers would dismiss that as unchanged.
    const std::uint64_t stamp = lastResultStamp();
    const std::string path = postRequest(staged, request.name);
    std::vector<std::string> answers;
    // The request is withdrawn on both ways out, so a later run of the service does not act on a
    // question nobody is waiting for.
    try {
        answers = waitForAnswers(ids, stamp);
    } catch (...) {
        (void)platform::deleteFile(path);
        throw;
    }
    (void)platform::deleteFile(path);
    return answers;
}

std::string askUpdaterOne(const std::string& name) { return askUpdater(name).front(); }

// With ask false, answered says no more than that something other than a plain file stands at the
// pending path; the service is not contacted.
ServiceSeen askServiceBeforeMoves(bool ask) {
    ServiceSeen seen;
    const std::string pending = pendingFolderPath();
    if (pending.empty() || platform::entryKind(pending) == platform::EntryKind::missing ||
        platform::entryKind(pending) == platform::EntryKind::file)
        return seen;
    seen.answered = true;
    seen.updaterTooOld = updaterTooOld();
    // An updater that is too old is reported as such and is not asked.
    if (seen.updaterTooOld || !ask) return seen;
    try {
        const auto answers = askUpdater("legacy-purge", {"legacy-level"});
        seen.answered = !answers[0].empty();
        seen.denied = answers[0] == "denied";
        // Level 1 stands when no level came or the text does not start with a number, because
        // from_chars then leaves the value unchanged. An answer of "3" gives 3.
        seen.level = 1;
        if (!answers[1].empty()) {
            const char* end = answers[1].data() + answers[1].size();
            (void)std::from_chars(answers[1].data(), end, seen.level);
        }
        writeLogLine("installer: service asked before anything moves: " +
                     (answers[0].empty() ? std::string("no answer") : answers[0]) + ", level " +
                     std::to_string(seen.level));
    } catch (const std::exception& e) {
        // Overrides the true set above. A full disk has its own flag and the general "service"
        // cause is left out, so failure is filled for the more specific causes, such as
        // "agent-stopped".
        seen.answered = false;
        seen.diskFull = dynamic_cast<const PendingFolderFull*>(&e) != nullptr;
        if (const std::string cause = serviceFailureCause(e); cause != "service" && cause != "disk-full")
            seen.failure = cause;
        writeLogLine(std::string("installer: service not reached before anything moves (") + e.what() + ")");
    }
    return seen;
}

// Looks for the updater in the folder that holds Updates. Version 0.2.42 counts as too old and
// 0.2.43 does not; an unknown folder gives false.
bool updaterTooOld() {
    const std::string folder = updatesFolder();
    if (folder.empty()) return false;
    const auto version =
        updates::readFileVersion(platform::joinPath(platform::parentPath(folder), names::updaterProgram));
    if (!version) return false;
    return updates::isNewer(updates::ProgramVersion{0, 2, 43}, *version);
}

}  // namespace torva::nexory
