// Placing the new build of a format, taking it out again after a failure,
// giving set-aside copies back, and the record of every step.
#include <stdexcept>

#include "app/core/gesture.h"
#include "app/core/program_log.h"
#include "app/install/updater_requests.h"
#include "app/install/windows/reserve.h"
#include "app/install/windows/win_world.h"
#include "common/plugin_engine/plugin_temporaries.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

using folders::BlockCause;

// Turns the placement's answer into the cause that place() reports. An empty answer is put down to
// the service, text without the "rejected " prefix gives none, and an unlisted word after the
// prefix gives systemRefused. For example, "rejected folder" gives chosenFolder when chosen is set
// and notAFolder when it is not.
BlockCause reasonOfAnswer(const std::string& answer, bool chosen) {
    if (answer.empty()) return BlockCause::service;
    if (!answer.starts_with("rejected ")) return BlockCause::none;
    // The prefix "rejected " has nine characters, so the word starts at index 9.
    const std::string word = answer.substr(9);
    // place() has already returned for busy, version and unauthorized; absent and kept become
    // "system-refused" there.
    if (word == "busy" || word == "version" || word == "unauthorized" || word == "absent" || word == "kept")
        return BlockCause::none;
    if (word == "foreign") return BlockCause::sameName;
    if (word == "publisher" || word == "record" || word == "archive" || word == "name") return BlockCause::security;
    if (word == "folder") return chosen ? BlockCause::chosenFolder : BlockCause::notAFolder;
    if (word == "protected") return chosen ? BlockCause::chosenFolder : BlockCause::protection;
    if (word == "unprotected") return BlockCause::protection;
    if (word == "write" || word == "replace") return BlockCause::heldOrRefused;
    return BlockCause::systemRefused;
}

bool somethingStandsAt(const std::string& path) {
    const auto info = platform::fileInfo(path);
    if (!info) return false;
    // What an interrupted placement left of a bundle is no copy of its own.
    return !(info->kind == platform::EntryKind::folder && plugins::bundleHoldsOnlyNewFiles(path));
}

}  // namespace

// Succeeds only on the exact answer "installed <productId> <version>"; every other outcome goes
// through failed(), which fills the step and leaves the target not marked as placed. Without a
// placement function the answer stays empty, so the cause is the service and the detail reads "no
// answer".
replace::StepResult WinWorld::place(const replace::Request& request, const std::string& format) {
    TargetFolder& target = targetFolders.at(format);
    // Looked at before the placement, because afterwards the new build itself would stand there
    // and hadCopy would be wrong.
    const bool stoodThere = somethingStandsAt(target.place);
    replace::StepResult result;
    const auto failed = [&](std::string cause, const std::string& detail, bool heldByDaw = false) {
        result.step.cause = std::move(cause);
        result.step.format = format;
        result.step.step = "place";
        result.step.detail = detail.empty() ? "no answer" : detail;
        result.step.place = target.kind;
        result.step.heldByDaw = heldByDaw;
        return result;
    };

    std::string answer;
    if (ground.placement) {
        // The bytes go to the placement and come back unless they were placed.
        updates::PluginBinary binary{target.entryName, std::move(target.content)};
        try {
            answer = ground.placement(*target.format, target.folder, target.byService, target.chosen, binary,
                                      request.wayBack);
        } catch (const std::exception& e) {
            // A full pending folder, a stopped or silent background service
            // are said as what they are, not as a missing part.
            target.content = std::move(binary.bytes);
            return failed(serviceFailureCause(e), e.what());
        }
        if (answer == "installed " + productId + " " + version) {
            // takeOut() acts on these two marks: placed says there is something to undo, hadCopy
            // says the place was already occupied before this run.
            target.placed = true;
            target.hadCopy = stoodThere;
            result.done = true;
            return result;
        }
        // The bytes were moved into binary, so they go back to the target; without this a further
        // attempt would hand over an empty archive.
        target.content = std::move(binary.bytes);
    }
    if (answer == "rejected busy") return failed("daw-holds-file", answer, true);
    if (answer == "rejected version") return failed("newer-version", answer);
    if (answer == "rejected unauthorized") return failed("not-authorised", answer);
    BlockCause reason = reasonOfAnswer(answer, target.chosen);
    // A folder refused for not being one gets the more exact cause when it is a symbolic link or a
    // mount point. A chosen folder keeps chosenFolder.
    if (reason == BlockCause::notAFolder && !target.chosen) {
        const auto kind = platform::entryKind(target.folder);
        if (kind == platform::EntryKind::symbolicLink || kind == platform::EntryKind::mountPoint)
            reason = BlockCause::link;
    }
    return failed(reason == BlockCause::none ? "system-refused" : folders::nameOf(reason).toStdString(), answer);
}

// Undoes a successful place(). A format that is unknown or not placed is passed over without a
// record.
void WinWorld::takeOut(const replace::Request& request, const std::string& format) {
    const auto found = targetFolders.find(format);
    if (found == targetFolders.end() || !found->second.placed) return;
    TargetFolder& target = found->second;
    // Cleared before the attempt, so a second call does nothing, even when this one fails.
    target.placed = false;
    // Where a copy stood before the placement, nothing is moved and no step is reported.
    if (target.hadCopy) return;

    std::string answer;
    try {
        // A target outside the service's care is moved into the account's reserve here; the others
        // are put aside by the service through a named request.
        if (!target.byService) {
            const ReserveEntry entry = reserveEntryFor(target.place, ground.reserveFolder, ReserveClock::now());
            answer = entry.done ? "done" : "refused " + std::to_string(entry.error.value());
        } else if (ground.serviceCallback) {
            answer = ground.serviceCallback(legacyPutAsideName("usual", format, target.entryName, false));
        } else {
            answer = "no service";
        }
    } catch (const std::exception& e) {
        // An exception becomes the answer, so the failure is still reported below instead of
        // ending the undoing.
        answer = e.what();
    }
    const bool done = answer.starts_with("done");
    replace::Step record;
    record.cause = done ? "" : "system-refused";
    record.format = format;
    record.step = "take-out-again";
    record.detail = answer;
    record.place = target.kind;
    report(request, "take-out-again", format, done ? "done" : "failed", record);
}

// Copies set aside in the account's reserve go back directly, where a set error means failure,
// hence the negation. The others need the service: no callback, an exception or an answer not
// starting with "done" all give false.
bool WinWorld::giveBack(const replace::Request&, const replace::Copy& copy, const replace::StepResult& aside) {
    if (aside.where == "account") return !giveBackCheck(aside.reservePath, copy.path);
    if (!ground.serviceCallback) return false;
    try {
        return ground.serviceCallback(legacyPutBackName(aside.stamp, copy.format, aside.reservePath)).starts_with("done");
    } catch (const std::exception&) {
        return false;
    }
}

void WinWorld::report(const replace::Request& request, const char* step, const std::string& subject,
                      const std::string& status, const replace::Step& record) {
    // The start and end of a run are not recorded as steps. The view makes the comparison one of
    // text, not of pointers.
    const std::string_view name = step;
    if (name == "start" || name == "end") return;
    Gesture gesture;
    gesture.kind = "replace";
    gesture.from = request.from;
    gesture.product = request.productId;
    gesture.version = request.version;
    gesture.formats = subject;
    gesture.place = record.place;
    gesture.result = status;
    gesture.cause = record.cause;
    gesture.step = std::string(name);
    gesture.detail = record.detail;
    gesture.code = record.code;
    gesture.write();
    // Failures also go to the program log, where an empty subject is written as "the
    // installation".
    if (status == "failed")
        writeLogLine("installer: " + std::string(name) + " of " + (subject.empty() ? "the installation" : subject) +
                     " failed (" + record.cause + ", " + std::to_string(record.code) + ")");
}

}  // namespace torva::nexory
