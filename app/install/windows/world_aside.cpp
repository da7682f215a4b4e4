// Setting a copy aside before the new build is placed: into an entry of the
// account's reserve, or through the updater service into the computer's.
#include <stdexcept>

#include "app/install/updater_requests.h"
#include "app/install/windows/reserve.h"
#include "app/install/windows/win_world.h"
#include "app/store/folders/folder_path.h"
#include "common/legacy/legacy_judge.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {
namespace {

bool isDiskFull(int code) { return code == 39 || code == 112; }

}  // namespace

replace::StepResult WinWorld::reserveFor(const replace::Request&, const replace::Copy& copy) {
    replace::StepResult result;
    if (copy.mover == 1) {
        // The service makes its entry itself.
        result.where = "computer";
        return result;
    }
    if (copy.mover != 0) return result;
    const ReserveEntry entry = makeReserveEntry(copy.path, ground.reserveFolder, ReserveClock::now());
    if (!entry.error) {
        result.where = "account";
        result.stamp = entry.stamp;
        result.reservePath = entry.path;
        return result;
    }
    result.step.cause = isDiskFull(entry.error.value()) ? "disk-full" : "system-refused";
    result.step.format = copy.format;
    result.step.step = "reserve";
    result.step.detail = "the account's reserve cannot hold it";
    result.step.place = copy.scope;
    result.step.code = entry.error.value();
    return result;
}

replace::StepResult WinWorld::setAside(const replace::Request& request, const replace::Copy& copy,
                                       const replace::StepResult& reserve) {
    const std::string& source = copy.path;
    const std::string folder = platform::parentPath(source);
    const std::string name = platform::lastPart(source);

    // A copy that is not moved leaves no trace in the account's reserve.
    const auto failed = [&](const char* cause, const std::string& detail, int code = 0, bool heldByDaw = false) {
        if (reserve.where == "account") removeEmptyEntryFolders(reserve.reservePath);
        replace::StepResult result;
        result.step.cause = cause;
        result.step.format = copy.format;
        result.step.detail = detail;
        result.step.place = copy.scope;
        const std::string_view word = cause;
        if (word == "other-copy" || word == "not-movable") result.step.folder = folder;
        result.step.code = code;
        result.step.heldByDaw = heldByDaw;
        return result;
    };
    const char* inTheWay = copy.atPlace ? "not-movable" : "other-copy";

    std::string expected;
    if (const auto target = targetFolders.find(copy.format); target != targetFolders.end())
        expected = platform::lastPart(pluginPath(target->second));
    const legacywin::LegacyVerdict verdict = legacywin::judgeBinary(folder, name, copy.format, ground.formerPlaces, expected);
    const bool stillListed =
        copy.status == 0 ? verdict.kind == legacywin::verdictOurs
                         : request.answer == replace::Answer::replace &&
                               (verdict.kind == legacywin::verdictUnknown || verdict.otherPublisher);
    if (!stillListed) return failed("system-refused", "the copy is no longer what was listed");
    if (copy.mover == 2) return failed(inTheWay, "nobody may move it");

    if (copy.mover == 0) {
        if (ground.isServiceFolder(folder)) return failed(inTheWay, "the folder belongs to administrators");
        ReserveEntry entry;
        entry.stamp = reserve.stamp;
        entry.path = reserve.reservePath;
        const ReserveEntry moved = moveIntoReserve(source, std::move(entry));
        if (moved.done) {
            replace::StepResult result;
            result.done = true;
            result.where = "account";
            result.stamp = moved.stamp;
            result.reservePath = moved.path;
            return result;
        }
        const int code = moved.error.value();
        if (code == 32 || code == 33 || (code == 5 && ground.dawTest && ground.dawTest()))
            return failed("daw-holds-file", "a program holds the copy", code, true);
        if (isDiskFull(code)) return failed("disk-full", "the account's reserve", code);
        return failed(inTheWay, "the account could not move it into its reserve", code);
    }

    std::string label;
    for (const auto& [folderLabel, path] : ground.usualFolderList(copy.format)) {
        if (FolderPath::sameFolder(path, folder, true)) {
            label = folderLabel;
            break;
        }
    }
    if (!ground.serviceCallback || label.empty()) return failed("service", "absent");
    std::string answer;
    try {
        answer = ground.serviceCallback(legacyPutAsideName(label, copy.format, name, copy.status == 1));
    } catch (const PendingFolderFull&) {
        return failed("disk-full", "the service's pending folder", platform::winerr::diskFull);
    } catch (const std::exception& e) {
        return failed(serviceFailureCause(e).c_str(), e.what());
    }
    const std::size_t space = answer.find(' ');
    const std::string word = answer.substr(0, space);
    if (answer.empty()) return failed("service", "no answer");
    if (word == "busy") return failed("daw-holds-file", "the service answered busy", 0, true);
    if (word == "done") {
        if (platform::entryKind(source) != platform::EntryKind::missing)
            return failed("service-refused", "the service answered done and the copy is still there");
        replace::StepResult result;
        result.done = true;
        result.where = "computer";
        result.stamp = space == std::string::npos ? std::string() : answer.substr(space + 1);
        result.reservePath = name;
        return result;
    }
    if (word == "denied") return failed("service", "the service answered " + answer);
    return failed("service-refused", "the service answered " + answer);
}

}  // namespace torva::nexory
