// The usage store on disk: capped reads, whole-file writes under a
// temporary name, the journal that carries a change of several files, the
// purge and its unfinished-purge marker, and new usage ids.
#include "app/core/new_id.h"
#include "app/reports/usage/internal/usage_files.h"
#include "app/reports/usage/usage_ids.h"
#include "app/reports/usage/usage_sender.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::usage {
namespace {

constexpr const char* daysFile = "usage-days.json";
constexpr const char* queueFile = "usage-queue.json";
constexpr const char* positionFile = "usage-agentlog.json";
constexpr const char* journalFile = "usage-pending.json";
constexpr std::uint64_t positionLimit = 65535;

// A backslash or a colon marks a full path; anything else is taken as a name inside the data
// folder.
bool isBareName(const std::string& file) { return file.find('\\') == std::string::npos && file.find(':') == std::string::npos; }

}  // namespace

// Three results to keep apart: an empty text when the file is absent, the text when it was read
// whole, and no value when it is there but cannot be used. A file of zero bytes or above the limit
// belongs to the last group, so callers stop instead of overwriting counts they could not read.
std::optional<std::string> Sender::readCapped(const std::string& name, std::uint64_t limit) {
    const std::string path = isBareName(name) ? dataFile(name) : name;
    if (!entryPresent(path)) return std::string();
    const auto info = platform::fileInfo(path);
    if (info && info->kind == platform::EntryKind::file && info->size > 0 && info->size <= limit) {
        auto text = platform::readTextFile(path, limit);
        if (text && text->size() == info->size) return std::move(*text);
    }
    log("usage: " + platform::lastPart(path) + " unreadable, counts held");
    return std::nullopt;
}

// Success is reported only after the finished file is found with the expected size, as savePending
// and applyPending rely on it before going on.
bool Sender::writeText(const std::string& file, const std::string& text) {
    const std::string path = isBareName(file) ? dataFile(file) : file;
    const auto fail = [&] {
        log("usage: " + platform::lastPart(path) + " not written");
        return false;
    };
    if (path.empty() || platform::entryKind(path) == platform::EntryKind::folder) return fail();
    if (platform::createFolders(platform::parentPath(path)) != platform::winerr::success) return fail();
    if (platform::writeFileReplacing(path, text, ".usage-tmp") != platform::winerr::success) return fail();
    const auto info = platform::fileInfo(path);
    if (!info || info->size != text.size()) return fail();
    return true;
}

// Gives a queue in every case and does not report a failed read. Use storedQueue before changing
// and saving the queue.
SendQueue Sender::loadQueue() { return parseQueue(readWhole(dataFile(queueFile))); }

std::optional<SendQueue> Sender::storedQueue() {
    const auto text = readCapped(queueFile, storeFileLimit);
    if (!text) return std::nullopt;
    return parseQueue(*text);
}

// A queue with neither days nor a pause is stored as no file at all, which readCapped later
// returns as empty text.
bool Sender::saveQueue(const SendQueue& queue) {
    if (!queue.days.empty() || queue.pausedUntil > 0) return writeText(queueFile, queue.text());
    return deleteIfPresent(dataFile(queueFile));
}

bool Sender::saveDays(const Days& days) {
    if (!days.empty()) return writeText(daysFile, daysFileText(days));
    return deleteIfPresent(dataFile(daysFile));
}

// All three files must be readable before pending is filled. A missing position is normal and
// leaves it unset, but one that does not parse fails the load.
bool Sender::loadDays(Pending& pending) {
    const auto days = readCapped(daysFile, storeFileLimit);
    if (!days) return false;
    const auto queue = readCapped(queueFile, storeFileLimit);
    if (!queue) return false;
    const auto position = readCapped(positionFile, positionLimit);
    if (!position) return false;
    pending.days = parseDaysFile(*days);
    pending.queue = parseQueue(*queue);
    pending.position.reset();
    if (position->empty()) return true;
    const AgentPosition read = parsePosition(*position);
    if (!read.valid) return false;
    pending.position = read;
    return true;
}

bool Sender::loadPending(const std::string& owner, Pending& pending) {
    auto journal = parsePending(readWhole(dataFile(journalFile)), owner);
    if (!journal) return false;
    pending = std::move(*journal);
    return true;
}

bool Sender::savePending(const std::string& owner, const Pending& pending) {
    return writeText(journalFile, pendingText(owner, pending));
}

// The journal is deleted last. After a failure halfway it still holds the complete new contents,
// so applying it again from the start gives the same files.
bool Sender::applyPending(const Pending& pending) {
    if (!saveQueue(pending.queue) || !saveDays(pending.days)) return false;
    if (pending.position && !writeText(positionFile, pending.position->json())) return false;
    return deleteIfPresent(dataFile(journalFile));
}

// No journal means nothing to recover. One that does not parse for this owner, or cannot be
// applied, stays on disk and keeps sendDays from loading the store.
bool Sender::recoverPending(const std::string& owner) {
    if (!entryPresent(dataFile(journalFile))) return true;
    Pending journal;
    if (loadPending(owner, journal) && applyPending(journal)) return true;
    log("usage: recovery pending, batch and agent acknowledgement held");
    return false;
}

// Returns true only when every listed file is gone and no earlier purge is still open. The journal
// comes first in the list because, left behind, it would let recoverPending write the erased
// counts back.
bool Sender::erase(const std::string& reason, std::int64_t pauseEnd, bool eraseAccountId, bool erasePseudonym) {
    std::vector<std::string> names = {journalFile, daysFile, queueFile, positionFile};
    if (eraseAccountId) names.push_back("usage-id");
    if (erasePseudonym) names.push_back("usage-id-anonymous");
    bool existed = false;
    bool allGone = true;
    for (const auto& name : names) {
        const std::string path = dataFile(name);
        if (!entryPresent(path)) continue;
        existed = true;
        platform::deleteFile(path);
        // The file's presence afterwards decides, not the result of the delete call.
        if (entryPresent(path)) {
            log("usage: " + name + " NOT erased");
            allGone = false;
        }
    }
    bool done = false;
    if (allGone) {
        if (!purgePending_) {
            done = true;
        } else if (eraseAccountId && erasePseudonym && deleteIfPresent(privacyFile("purge-pending"))) {
            purgePending_ = false;
            done = true;
        }
    } else {
        // Set before the marker is tried, so the purge stays open in memory even if nothing could
        // be written.
        purgePending_ = true;
        if (!createMarker(privacyFile("purge-pending")) && !deleteIfPresent(dataFile("usage-account")))
            log("usage: cleanup pending in memory only");
    }
    // Comes after the deletion because the pause lives in the queue file. Later passes read it
    // back from there, so it survives a restart.
    if (pauseEnd > 0) {
        pausedUntil_ = pauseEnd;
        days_.clear();
        SendQueue pause;
        pause.pausedUntil = pauseEnd;
        writeText(queueFile, pause.text());
    }
    if (done && (existed || pauseEnd > 0) && !reason.empty()) log("usage: " + reason + ", the counters and the queue erased");
    return done;
}

// Draws until the id differs from the stored anonymous one and isAccountUsageId does not claim it,
// so the two circuits never share an identifier.
std::string Sender::newUsageId() {
    const auto pseudonymId = parseIdFile(juce::String(readWhole(pseudonymFile(), 127)).trim().toStdString());
    while (true) {
        std::string id = newId();
        if (pseudonymId && pseudonymId->id == id) continue;
        if (isAccountUsageId(id)) continue;
        return id;
    }
}

}  // namespace torva::nexory::usage
