#include "app/migration/legacy_steps.h"

#include <mutex>
#include <system_error>

#include "app/core/program_log.h"
#include "app/install/installer_log.h"
#include "app/install/updater_requests.h"
#include "app/install/updater_service.h"
#include "app/install/windows/reserve.h"
#include "platform/base/win_error.h"
#include "app/store/folders/folder_path.h"
#include "common/legacy/legacy_text_files.h"
#include "common/legacy/legacy_copies.h"
#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_probes.h"
#include "common/legacy/legacy_store.h"
#include "common/legacy/legacy_tables.h"
#include "common/plugin_engine/plugin_places.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::migration {
namespace {

std::string pendingOf(const Roots& roots) {
    return roots.updatesFolder.empty() ? std::string() : platform::joinPath(roots.updatesFolder, "pending");
}

std::string firstWord(const std::string& answer) { return answer.substr(0, answer.find(' ')); }

bool isFolderNotLink(const std::string& path) {
    return !path.empty() && platform::entryKind(path) == platform::EntryKind::folder;
}

bool sameRecord(const Record& a, const Record& b) {
    return a.identity == b.identity && a.format == b.format && a.where == b.where && a.state == b.state &&
           a.stamp == b.stamp && a.at == b.at && a.path == b.path;
}

// A copy of ours at the place: its binary carries the maker's identity section.
bool identityAt(const std::string& place, const legacywin::LegacyFormat& row) {
    if (place.empty()) return false;
    std::string binary = place;
    if (platform::entryKind(place) == platform::EntryKind::folder) {
        const std::string name = platform::lastPart(place);
        const std::string inner = row.id == "vst3" ? "x86_64-win" : row.id == "aax" ? "x64" : "";
        if (inner.empty()) return false;
        binary = platform::joinPath(platform::joinPath(platform::joinPath(place, "Contents"), inner), name);
    }
    return legacywin::probeImage(binary).hasIdentitySection;
}

// The file at the record's own place carries the maker's identity section.
bool currentInPlace(const Record& record) {
    std::string place;
    const auto* product = legacywin::productById(record.identity.toStdString());
    const auto* format = legacywin::formatRow(record.format.toStdString());
    if (format == nullptr) return false;
    if (record.operation.isNotEmpty()) {
        place = record.path.toStdString();
    } else if (record.where == "computer" && product != nullptr) {
        const std::string usual = plugins::usualFolders(format->id);
        if (!usual.empty()) place = platform::joinPath(usual, legacywin::fileNameFor(*product, *format));
    }
    return identityAt(place, *format);
}

// The new copy the record's operation placed elsewhere is there whole: the
// operation had come as far as setting this one aside, so it is finished,
// not half undone (the old copy back beside the new one).
bool placedElsewhere(const Record& record) {
    const auto* format = legacywin::formatRow(record.format.toStdString());
    return format != nullptr && record.operation.isNotEmpty() && record.placed.isNotEmpty() &&
           record.placed != record.path && identityAt(record.placed.toStdString(), *format);
}

// The label the service knows a computer folder of the format by.
std::string serviceLabelOf(const std::string& folder, const std::string& format) {
    for (const auto& [label, path] : legacywin::defaultFormatPlaces(format))
        if (FolderPath::sameFolder(path, folder, true)) return label;
    return {};
}

// The old copy still at its place while the operation's new copy stands
// whole elsewhere: the run was cut between the placement and the set-aside,
// which is done now, by whoever moves copies of that folder. "kept" with
// the record's reserve filled in, or what refused.
std::string setAsideNow(Record& record, const Roots& roots, const std::string& settingsFolder) {
    const std::string path = record.path.toStdString();
    const std::string format = record.format.toStdString();
    if (record.where == "computer") {
        const std::string label = serviceLabelOf(platform::parentPath(path), format);
        if (label.empty()) return "unknown";
        const std::string name = platform::lastPart(path);
        const std::string answer =
            sendLegacyRequests(roots, {legacyRequestId("put-aside", {label, format, name})}).front();
        if (firstWord(answer) != "done") return answer.empty() ? std::string("failed") : firstWord(answer);
        const auto space = answer.find(' ');
        record.stamp = juce::String(space == std::string::npos ? std::string() : answer.substr(space + 1));
        record.token = juce::String(name);
        return "kept";
    }
    if (settingsFolder.empty()) return "failed";
    const std::string reserve = platform::joinPath(settingsFolder, "Anciennes versions\\account");
    const ReserveEntry entry = reserveEntryFor(path, reserve, ReserveClock::now());
    if (!entry.done) {
        logLine("migration: an old copy beside its new one could not be set aside (" +
                std::to_string(entry.error.value()) + ")");
        return "failed";
    }
    record.stamp = juce::String(entry.stamp);
    record.token = juce::String(entry.path);
    return "kept";
}

// The answer for a give-back from the account's reserve. The reserve's own
// give-back moves a bundle across volumes whole, where a file copy could not.
std::string giveBackAnswer(const std::error_code& error) {
    if (!error) return "done";
    const bool generic = error.category() == std::generic_category();
    const bool windows = error.category() == platform::winCategory();
    if ((generic && error.value() == static_cast<int>(std::errc::file_exists)) ||
        (windows && (error.value() == static_cast<int>(platform::winerr::fileExists) ||
                     error.value() == static_cast<int>(platform::winerr::alreadyExists))))
        return "occupied";
    if ((generic && error.value() == static_cast<int>(std::errc::no_such_file_or_directory)) ||
        (windows && (error.value() == static_cast<int>(platform::winerr::fileNotFound) ||
                     error.value() == static_cast<int>(platform::winerr::pathNotFound))))
        return "absent";
    logLine("migration: a copy of the account's reserve did not come back (" + std::to_string(error.value()) + ")");
    return "failed";
}

// Finds the journal record equal to `record` and changes it under the lock;
// the file is written only when the record was found.
template <typename Change>
void changeRecord(const std::string& settingsFolder, const Record& record, Change change) {
    std::lock_guard<std::mutex> lock(journalLock());
    Journal journal = readJournal(settingsFolder);
    for (auto it = journal.records.begin(); it != journal.records.end(); ++it)
        if (sameRecord(*it, record)) {
            if (change(journal, it)) (void)writeJournal(settingsFolder, journal);
            return;
        }
}

}  // namespace

std::string legacyRequestId(const std::string& word, const std::vector<std::string>& parts) {
    std::string id = "legacy-" + word;
    for (const auto& part : parts)
        if (!part.empty()) id += "-" + part;
    return id;
}

std::vector<std::string> writeLegacyRequests(const std::string& pendingFolder, const std::vector<std::string>& ids) {
    std::vector<std::string> written;
    if (pendingFolder.empty()) return written;
    for (const auto& id : ids) {
        updates::grant::Grant request;
        request.kind = updates::grant::Kind::legacy;
        request.name = id + ".req";
        // No request goes without its grant: refused, or no agent that
        // answers, it is not written.
        const GrantAnswer answer = askGrantStarting(request);
        if (answer != GrantAnswer::granted) continue;
        const std::string path = platform::joinPath(pendingFolder, request.name);
        if (platform::writeFileReplacing(path, "", ".writing") == platform::winerr::success) written.push_back(path);
    }
    return written;
}

std::vector<std::string> sendLegacyRequests(const Roots& roots, const std::vector<std::string>& ids) {
    std::vector<std::string> answers(ids.size());
    if (ids.empty()) return answers;
    const std::uint64_t stamp = lastResultStamp();
    const auto written = writeLegacyRequests(pendingOf(roots), ids);
    if (written.size() == ids.size()) {
        // A run that crashed is started once more; no answer stays empty.
        try {
            answers = waitForAnswers(ids, stamp);
        } catch (const std::exception& e) {
            logLine(std::string("migration: the service gave no answer (") + e.what() + ")");
        }
    }
    for (const auto& path : written) (void)platform::deleteFile(path);
    return answers;
}

void removeStaleRequests(const Roots& roots) {
    const std::string pending = pendingOf(roots);
    if (pending.empty() || platform::entryKind(pending) != platform::EntryKind::folder) return;
    const platform::FileTime now = platform::fileTimeNow();
    const auto listing = platform::listFolder(pending);
    if (!listing) return;
    for (const auto& entry : *listing) {
        if (entry.name.size() <= 11 || !entry.name.starts_with("legacy-") || !entry.name.ends_with(".req")) continue;
        const std::string path = platform::joinPath(pending, entry.name);
        const auto info = platform::fileInfo(path);
        if (!info || info->kind != platform::EntryKind::file) continue;
        if (now <= info->lastWriteTime || now - info->lastWriteTime >= 600000000ull) (void)platform::deleteFile(path);
    }
}

std::string originFolder(const std::string& store, const std::string& stamp, const std::string& format) {
    const auto* row = legacywin::formatRow(format);
    if (store.empty() || !legacywin::hasStampForm(stamp) || row == nullptr) return {};
    const auto lines = legacywin::readTextLines(
        platform::joinPath(platform::joinPath(platform::joinPath(store, stamp), format), "origin.txt"), 2);
    if (lines.size() != 1 || !juce::CharPointer_UTF8::isValidString(lines.front().c_str(),
                                                                    static_cast<int>(lines.front().size())))
        return {};
    return lines.front();
}

std::string putBackOne(const Record& record, const Roots& roots) {
    const std::string format = record.format.toStdString();
    const std::string stamp = record.stamp.toStdString();
    if (record.operation.isNotEmpty()) {
        if (record.where == "computer") {
            if (stamp.empty())
                return platform::entryKind(record.path.toStdString()) != platform::EntryKind::missing ? "absent"
                                                                                                    : "day-unknown";
            const std::string id =
                legacyRequestId("put-back", {stamp, format, platform::lastPart(record.path.toStdString())});
            return firstWord(sendLegacyRequests(roots, {id}).front());
        }
        if (record.token.isEmpty()) return "absent";
        return giveBackAnswer(giveBackCheck(record.token.toStdString(), record.path.toStdString()));
    }
    const auto* product = legacywin::productById(record.identity.toStdString());
    if (product == nullptr) return "unknown";
    if (stamp.empty()) return "absent";
    if (record.where == "computer")
        return firstWord(sendLegacyRequests(roots, {legacyRequestId("restore", {std::string(product->id), format})}).front());
    const auto places = legacywin::userPlaces({}, userStore(roots), installerSeams());
    return std::string(legacywin::restoreCopy(product->id, format, places).word);
}

std::string restoreObstacle(const Record& record, const std::vector<StoreEntry>& entries, const Roots& roots) {
    const std::string computer = computerStore(roots);
    if (record.operation.isNotEmpty() && record.where == "computer" && !computer.empty()) {
        const auto listing = platform::listFolder(platform::joinPath(computer, record.stamp.toStdString()));
        if (!listing && listing.error() == platform::winerr::accessDenied) return "reserve-not-readable";
    }
    if (!copyStillKept(record, entries, roots)) return "not-in-the-reserve";
    std::string folder;
    if (record.operation.isNotEmpty())
        folder = platform::parentPath(record.path.toStdString());
    else if (record.where == "computer")
        folder = plugins::usualFolders(record.format.toStdString());
    else
        folder = originFolder(userStore(roots), record.stamp.toStdString(), record.format.toStdString());
    return isFolderNotLink(folder) ? std::string() : std::string("its-folder-is-missing");
}

void putBackUnfinished(const Roots& roots, const std::string& settingsFolder) {
    removeStaleRequests(roots);
    std::vector<Record> unfinished;
    {
        std::lock_guard<std::mutex> lock(journalLock());
        for (const auto& record : readJournal(settingsFolder).records)
            if (record.state == "started" || record.state == "aside") unfinished.push_back(record);
    }
    const std::string computer = computerStore(roots);
    for (auto it = unfinished.rbegin(); it != unfinished.rend(); ++it) {
        Record record = *it;
        if (record.operation.isNotEmpty() && record.where == "computer" && record.stamp.isEmpty() && !computer.empty()) {
            const std::string file = platform::lastPart(record.path.toStdString());
            for (const auto& day : legacywin::storeEntries(computer)) {
                // The first day recent enough that holds the file: an older
                // day with a same-named copy belongs to another move.
                if (stampMs(day) < record.at - 5000) continue;
                if (legacywin::findStoredCopy(computer, day, record.format.toStdString(), file).holdingFolder.empty())
                    continue;
                changeRecord(settingsFolder, record, [&day](Journal&, auto found) {
                    found->stamp = juce::String(day);
                    found->state = "aside";
                    return true;
                });
                record.stamp = juce::String(day);
                record.state = "aside";
                break;
            }
        }
        const bool finished = placedElsewhere(record);
        if (finished && currentInPlace(record)) {
            // Two copies stand: the move is finished rather than the new copy
            // left beside the old one. A refusal leaves the record for the
            // next start.
            const Record before = record;
            const std::string answer = setAsideNow(record, roots, settingsFolder);
            reportStep("set-aside-unfinished", before, answer);
            if (answer != "kept") continue;
            changeRecord(settingsFolder, before, [&](Journal&, auto found) {
                found->state = "installed";
                found->stamp = record.stamp;
                found->token = record.token;
                return true;
            });
            continue;
        }
        const bool inPlace = currentInPlace(record) || finished;
        const bool validStamp = legacywin::hasStampForm(record.stamp.toStdString());
        // The account's own set-aside was cut after the copy reached its
        // reserve entry: with the new copy whole elsewhere it is as done.
        const bool inAccountReserve = finished && record.where == "account" && record.token.isNotEmpty() &&
                                      platform::entryKind(record.path.toStdString()) == platform::EntryKind::missing &&
                                      platform::entryKind(record.token.toStdString()) != platform::EntryKind::missing;
        const std::string answer = inPlace && (record.state == "aside" || inAccountReserve) && validStamp
                                       ? std::string("kept")
                                       : putBackOne(record, roots);
        reportStep("put-back-unfinished", record, answer);
        changeRecord(settingsFolder, record, [&](Journal& journal, auto found) {
            if (answer == "kept") {
                found->state = "installed";
            } else if (answer == "done") {
                journal.records.erase(found);
            } else if (answer == "absent") {
                if (record.operation.isNotEmpty() && record.where != "computer" &&
                    platform::entryKind(record.path.toStdString()) == platform::EntryKind::missing)
                    return false;
                journal.records.erase(found);
            } else if (answer == "occupied") {
                if (inPlace && validStamp)
                    found->state = "installed";
                else if (record.state == "started")
                    journal.records.erase(found);
                else
                    return false;
            } else {
                return false;
            }
            return true;
        });
    }
}

}  // namespace torva::nexory::migration
