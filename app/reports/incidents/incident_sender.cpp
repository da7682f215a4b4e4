// The Sender's store: the report switch, "incidents.json", "installation-id"
// and the trail with its file "incident-trail".
#include "app/reports/incidents/incident_sender.h"
#include "app/reports/incidents/installation_identity.h"

#include <cstdlib>

#include "app/core/new_id.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::incidents {
namespace {

constexpr std::uint64_t queueLimit = 4194304;
constexpr std::uint64_t trailLimit = 512;
constexpr const char* queueFile = "incidents.json";
constexpr const char* trailFile = "incident-trail";

bool present(const std::string& path) { return platform::entryKind(path) != platform::EntryKind::missing; }

// The whole file of at most `limit` bytes; none when larger or unreadable.
std::optional<std::string> readUpTo(const std::string& path, std::uint64_t limit) {
    // The size is looked at before the read, so a huge file is never loaded; the limit is passed
    // on as well, since the file may grow in between.
    const auto info = platform::fileInfo(path);
    if (!info || info->kind != platform::EntryKind::file || info->size > limit) return std::nullopt;
    auto text = platform::readTextFile(path, limit);
    if (!text) return std::nullopt;
    return std::move(*text);
}

// False when the folder cannot be made or the file cannot be replaced. By default the write waits
// for the disk, as the queue needs; the trail asks for the cached kind.
bool writeWhole(const std::string& path, const std::string& text, platform::Sync sync = platform::Sync::toDisk) {
    if (platform::createFolders(platform::parentPath(path)) != platform::winerr::success) return false;
    return platform::writeFileReplacing(path, text, ".incident-tmp", sync) == platform::winerr::success;
}

std::string trimmedText(std::string text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && space(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && space(text[start])) ++start;
    return text.substr(start);
}

}  // namespace

// Whole seconds, the unit of the back-off, the pauses and the durations.
std::int64_t utcNow() { return juce::Time::currentTimeMillis() / 1000; }

// Empty without a folder; the functions that read or write test for that before they touch the
// disk.
std::string Sender::dataFile(std::string_view name) const {
    return setup_.folder.empty() ? std::string() : platform::joinPath(setup_.folder, name);
}

void Sender::log(const std::string& line) const {
    if (setup_.log) setup_.log(line);
}

// One flag serves all callers, so the first such message also silences the later ones of other
// kinds.
void Sender::logOnce(const std::string& line) {
    if (!loggedOnce_.exchange(true)) log(line);
}

std::string Sender::newIncidentId() const { return setup_.newId ? setup_.newId() : newId(); }

// Looked up afresh on each call, so that the switch file takes effect without a restart. It takes
// no lock and can be called with or without lock_.
bool Sender::enabled() const {
    if (setup_.folder.empty() || present(dataFile("no-update-reports"))) return false;
    if (!setup_.serverBase.starts_with("https://")) return false;
    const char* off = std::getenv("HARBELLE_NEXORY_NO_REPORT");
    return off == nullptr || std::string_view(off) != "1";
}

// Erases what was collected, but only when the switch file is there; when enabled() is false for
// another reason, everything is left in place. It takes lock_ itself, so no caller may hold it.
void Sender::applySwitch() {
    if (setup_.folder.empty() || !present(dataFile("no-update-reports"))) return;
    std::lock_guard<std::mutex> hold(lock_);
    eraseTrail();
    // With 0 here, noteTrail and deliveryCheck no longer arm the timer until startTrail runs
    // again.
    launchAt_ = 0;
    pausedUntil_ = 0;
    const std::string queue = dataFile(queueFile);
    if (present(queue)) {
        platform::deleteFile(queue);
        // Whether the deletion worked is read from the disk, by looking for the file again.
        log(present(queue) ? "incident: switched off in the preferences, the queue NOT erased"
                           : "incident: switched off in the preferences, the queue erased");
    }
}

// The file is the only store of the queue: each change loads it, alters the copy and saves it,
// with lock_ held by the caller throughout. A missing, oversized or unreadable file gives an empty
// queue, so callers need no error path.
Queue Sender::loadQueue() {
    const std::string path = dataFile(queueFile);
    if (path.empty() || !present(path)) return {};
    const auto info = platform::fileInfo(path);
    if (info && info->size > queueLimit) {
        logOnce("incident: incidents.json too big, started again");
        return {};
    }
    const auto text = readUpTo(path, queueLimit);
    // A file that could not be read is parsed as empty text, so both failures are handled in one
    // place.
    auto loaded = parseQueue(text ? *text : std::string());
    if (loaded.read == QueueRead::unreadable) logOnce("incident: incidents.json unreadable, started again");
    return std::move(loaded.queue);
}

// On failure the file is not updated and the change is lost with the caller's copy; the log line
// is the only trace, as the callers go on.
bool Sender::saveQueue(const Queue& queue) {
    const std::string path = dataFile(queueFile);
    if (path.empty() || !writeWhole(path, queueText(queue))) {
        log("incident: incidents.json not written");
        return false;
    }
    return true;
}

// Takes lock_ itself; postIncidents calls it before its first pass, when the lock is free.
std::string Sender::installationId() {
    std::lock_guard<std::mutex> hold(lock_);
    if (setup_.folder.empty()) return {};
    const auto identity = reports::installationIdentity(setup_.folder);
    // A newly drawn id that could not be stored is not used, since the next launch would draw
    // another. The empty result makes postIncidents stop, and the queue is kept.
    if (identity.drawn && !identity.written) {
        log("incident: installation-id not written");
        return {};
    }
    return identity.id;
}

// Begins a launch: empties both trails, then reads the last run's trail from its file. That must
// happen before the timer fires, because writeTrail replaces the same file with the current trail.
void Sender::startTrail(std::int64_t now) {
    if (!enabled()) {
        applySwitch();
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    previousTrail_.clear();
    currentTrail_.clear();
    launchAt_ = now;
    const Queue queue = loadQueue();
    pausedUntil_ = queue.pausedUntil;
    // During a pause the stored trail is erased too, and the timer is not armed.
    if (now < queue.pausedUntil) {
        eraseTrail();
        return;
    }
    // A missing, oversized or unparsable file leaves the previous trail empty.
    if (const auto text = readUpTo(dataFile(trailFile), trailLimit))
        previousTrail_ = parseTrail(*text, now).value_or(Trail{});
    trailAppend(currentTrail_, "launch", now);
    trailDirty_ = true;
    if (queue.anyDue(now)) sendDue_ = true;
    armTimer();
}

// Called with lock_ held. The mark is cleared before the write, so a failed write is not tried
// again until the trail changes.
void Sender::writeTrail() {
    if (!trailDirty_) return;
    trailDirty_ = false;
    const std::string path = dataFile(trailFile);
    // Written on the message thread two seconds after each gesture: it does
    // not wait for the disk (a lost trail only leaves a crash without context).
    if (path.empty() || !writeWhole(path, trailText(currentTrail_, 0), platform::Sync::cached))
        logOnce("incident: context not written");
}

// Called with lock_ held. It also drops a pending request to send, so a timer already running
// finds nothing to do.
void Sender::eraseTrail() {
    previousTrail_.clear();
    currentTrail_.clear();
    trailDirty_ = false;
    sendDue_ = false;
    const std::string path = dataFile(trailFile);
    if (path.empty() || !present(path)) return;
    platform::deleteFile(path);
    if (present(path)) logOnce("incident: context not erased");
}

void Sender::noteTrail(std::string_view name, std::int64_t now) {
    if (!enabled()) {
        applySwitch();
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Tests the copy of the pause in memory, so that a gesture does not cost a read of the queue
    // file.
    if (now >= pausedUntil_.load() && trailAppend(currentTrail_, name, now)) trailDirty_ = true;
    if (launchAt_ != 0) armTimer();
}

// A running timer is left alone. Starting it again at each gesture would keep putting off the
// write for as long as gestures follow one another.
void Sender::armTimer() {
    if (!isTimerRunning()) startTimer(timerMs);
}

std::int64_t Sender::launchAt() {
    std::lock_guard<std::mutex> hold(lock_);
    return launchAt_;
}

// Returns a copy made under lock_, which the caller can read after the lock is released.
Trail Sender::previousTrail() {
    std::lock_guard<std::mutex> hold(lock_);
    return previousTrail_;
}

Trail Sender::currentTrail() {
    std::lock_guard<std::mutex> hold(lock_);
    return currentTrail_;
}

}  // namespace torva::nexory::incidents
