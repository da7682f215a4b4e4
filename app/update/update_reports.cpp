/*
 * Builds reports about the self-update, queues them in a file and posts them to the server.
 * nextReport numbers an event, has eventJson check and render it, and appends it to the queue;
 * startSending starts a worker thread whose sendReport posts the entries by rising sequence and
 * removes the settled ones. Both sides share one SenderCore, whose mutex covers the queue file,
 * the sequence file and the installation id, but not the network request. setUpdateReports
 * switches the reports on or off through a marker file and erases the queue when switching off.
 */
#include "app/update/update_reports.h"

#include <charconv>

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

#include "app/core/new_id.h"
#include "app/core/support_http.h"
#include "app/core/user_files.h"
#include "app/reports/incidents/installation_identity.h"
#include "app/reports/incidents/report_switch.h"
#include "app/core/server_error_code.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::updatereport {

// Held by shared_ptr from the Sender and its worker, so a worker that outlasts its Sender still
// has valid data.
struct SenderCore {
    std::string folder;
    std::string serverBase;
    Log log;
    std::mutex mutex;
    // Atomic because the worker sets it and startSending reads it without the mutex. Once it is
    // set, startSending starts no further worker on this core.
    std::atomic<bool> endpointMissing{false};
    std::string installationId;  // under the mutex

    std::string file(const char* name) const { return platform::joinPath(folder, name); }
    void say(const std::string& line) const {
        if (log) log(juce::String::fromUTF8(line.c_str()));
    }
};

namespace {

constexpr int stopWaitMs = 12000;
// Room to spare for a pruned queue: 50 lines of 4096 bytes of JSON, each with its two numbers,
// come to about 206,000 bytes.
constexpr std::uint64_t queueLimit = 400000;
constexpr std::size_t jsonLimit = 4096;
constexpr std::int64_t earliest = 1700000000;
constexpr std::int64_t latest = 4102444800;

bool oneOf(std::string_view value, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), value) != words.end();
}

// Accepts exactly three decimal parts without leading zeros; the first two have up to five digits,
// the last up to lastDigits. "1.0.3" passes, while "1.02.3", "1.2" and "1.2.3." fail.
bool versionParts(std::string_view text, std::size_t lastDigits) {
    std::array<std::size_t, 3> limits{5, 5, lastDigits};
    std::size_t part = 0, digits = 0;
    char first = 0;
    // The loop runs one step past the end, so that the end of the text closes the last part just
    // as a "." closes the others.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '.') {
            if (digits == 0 || digits > limits[part] || (digits > 1 && first == '0')) return false;
            if (i == text.size()) return part == 2;
            if (++part > 2) return false;
            digits = 0;
            continue;
        }
        if (text[i] < '0' || text[i] > '9') return false;
        if (digits == 0) first = text[i];
        ++digits;
    }
    return false;
}

bool timeInRange(std::int64_t t) { return t >= earliest && t <= latest; }

// Nothing is escaped. That holds because eventJson first limits each text to a UUID, a version or
// a fixed word; a field with free text would need escaping.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }
std::string quotedOrNull(const std::string& text) { return text.empty() ? "null" : quoted(text); }

std::optional<std::string> readSmall(const std::string& path, std::uint64_t limit) {
    return readOwnFile(path, limit, "report");
}

// The leading decimal number of a trimmed text, 0 when there is none.
std::int64_t leadingNumber(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) return 0;
    bool negative = false;
    if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
    std::int64_t value = 0;
    bool any = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        any = true;
        // Up to this bound, value × 10 + 9 still fits 64 bits. A longer number yields 0, and
        // nextReport then starts the sequence at 1.
        if (value > (INT64_MAX - 9) / 10) return 0;
        value = value * 10 + (text[i] - '0');
    }
    if (!any) return 0;
    return negative ? -value : value;
}

// A whole decimal text that fits 64 bits; a longer number is unreadable,
// not wrapped.
bool readNumber(std::string_view text, std::int64_t& value) {
    if (text.empty() || text.front() == '+') return false;
    std::int64_t v = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    value = v;
    return true;
}

// A queue that cannot be read counts as empty. The callers hold the mutex, since they work on the
// file or write it back afterwards.
std::vector<QueuedReport> loadQueue(const SenderCore& core) {
    const auto text = readSmall(core.file("update-reports"), queueLimit + 1);
    return text ? parseQueue(*text) : std::vector<QueuedReport>{};
}

// A failed write is logged and not returned, so the callers go on as if it had worked.
void writeFile(const SenderCore& core, const char* name, const std::string& text) {
    if (platform::createFolders(core.folder) != platform::winerr::success ||
        platform::writeFileReplacing(core.file(name), text, ".tmp") != platform::winerr::success)
        core.say(std::string("report: ") + name + " not written");
}

// The caller must hold the mutex. The id is read or drawn once and then kept in the core, so it
// stays the same for this core even when it could not be written.
std::string identifierLocked(SenderCore& core) {
    if (!core.installationId.empty()) return core.installationId;
    const auto identity = reports::installationIdentity(core.folder);
    if (identity.unreadable) core.say("report: installation-id unreadable, drawn again");
    if (identity.drawn && !identity.written) core.say("report: installation-id not written");
    core.installationId = identity.id;
    return core.installationId;
}

bool allowed(const SenderCore& core) { return reports::reportsAllowed(core.folder, core.serverBase); }

}  // namespace

bool isPlainVersion(std::string_view text) { return versionParts(text, 5); }
// Allows a sixth digit in the last part, which eventJson grants to the system version alone:
// "10.0.123456" passes here and fails isPlainVersion.
bool validVersion(std::string_view text) { return versionParts(text, 6); }

// Returns the JSON object, or nothing as soon as one value or combination is not allowed. The
// checks must stay ahead of the rendering, which inserts the texts unescaped. Optional texts may
// be empty and are then written as null.
std::optional<std::string> eventJson(const Event& e) {
    using reports::isUuidV4;
    if (!isUuidV4(e.eventId) || !isUuidV4(e.installationId)) return std::nullopt;
    if (e.sequence < 1 || e.sequence > 2147483647) return std::nullopt;
    if (!timeInRange(e.sentAt)) return std::nullopt;
    if (!oneOf(e.profile, {"production", "staging"}) || !oneOf(e.platform, {"macos", "windows"}) ||
        !oneOf(e.arch, {"arm64", "x64"}) || !validVersion(e.system) || !isPlainVersion(e.appVersion))
        return std::nullopt;
    if ((!e.agentVersion.empty() && !isPlainVersion(e.agentVersion)) ||
        (!e.serviceVersion.empty() && !isPlainVersion(e.serviceVersion)))
        return std::nullopt;
    if ((!e.attemptId.empty() && !isUuidV4(e.attemptId)) ||
        (!e.targetVersion.empty() && !isPlainVersion(e.targetVersion)))
        return std::nullopt;
    if (!oneOf(e.stage, {"feed", "feedVerified", "offered", "downloaded", "verified", "installed", "relaunched"}))
        return std::nullopt;
    if (!oneOf(e.outcome,
               {"upToDate", "updated", "inProgress", "componentBehind", "postponed", "offline", "failed", "refused"}))
        return std::nullopt;
    if (e.behind.size() > 2) return std::nullopt;
    for (std::size_t i = 0; i < e.behind.size(); ++i) {
        if (!oneOf(e.behind[i], {"agent", "service"})) return std::nullopt;
        for (std::size_t j = 0; j < i; ++j)
            if (e.behind[j] == e.behind[i]) return std::nullopt;
    }
    if (!e.errorCode.empty() &&
        !oneOf(e.errorCode, {"feedSignature", "feedInvalid", "wrongInstallation", "newerUnusable", "systemTooOld",
                             "downloadFailed", "archiveSignature", "archiveInvalid", "publisherRefused", "writeFailed",
                             "serviceUnavailable", "serviceRefused", "serviceNoAnswer", "installMismatch",
                             "relaunchFailed", "sparkle", "other"}))
        return std::nullopt;
    if (!e.notice.empty() && !oneOf(e.notice, {"feedSilence", "serviceStopped"})) return std::nullopt;
    if (e.lastFeedVerifiedAt != 0 && !timeInRange(e.lastFeedVerifiedAt)) return std::nullopt;

    const bool failure = e.outcome == "failed" || e.outcome == "refused";
    // An error code is present exactly when the outcome is a failure: "failed" without a code is
    // refused, and so is "upToDate" with one. The next line ties behind to componentBehind in the
    // same way.
    if (failure != !e.errorCode.empty()) return std::nullopt;
    if ((e.outcome == "componentBehind") != !e.behind.empty()) return std::nullopt;
    // "updated" needs the relaunched stage, an attempt and a target version; with other outcomes
    // an attempt still needs its target version.
    if (e.outcome == "updated") {
        if (e.stage != "relaunched" || e.attemptId.empty() || e.targetVersion.empty()) return std::nullopt;
    } else if (!e.attemptId.empty() && e.targetVersion.empty()) {
        return std::nullopt;
    }

    std::string behind;
    for (const auto& entry : e.behind) behind += (behind.empty() ? "" : ",") + quoted(entry);
    std::string json = "{\"schema\":1";
    json += ",\"eventId\":" + quoted(e.eventId) + ",\"installationId\":" + quoted(e.installationId);
    json += ",\"sequence\":" + std::to_string(e.sequence) + ",\"sentAt\":" + std::to_string(e.sentAt);
    json += ",\"profile\":" + quoted(e.profile) + ",\"platform\":" + quoted(e.platform) +
            ",\"arch\":" + quoted(e.arch) + ",\"system\":" + quoted(e.system);
    json += ",\"components\":{\"app\":" + quoted(e.appVersion) + ",\"agent\":" + quotedOrNull(e.agentVersion) +
            ",\"service\":" + quotedOrNull(e.serviceVersion) + "}";
    json += std::string(",\"reinstalled\":") + (e.reinstalled ? "true" : "false");
    json += ",\"attemptId\":" + quotedOrNull(e.attemptId) + ",\"targetVersion\":" + quotedOrNull(e.targetVersion);
    json += ",\"stage\":" + quoted(e.stage) + ",\"outcome\":" + quoted(e.outcome);
    json += ",\"behind\":[" + behind + "]";
    json += ",\"errorCode\":" + quotedOrNull(e.errorCode) + ",\"notice\":" + quotedOrNull(e.notice);
    json += ",\"lastFeedVerifiedAt\":" +
            (e.lastFeedVerifiedAt == 0 ? std::string("null") : std::to_string(e.lastFeedVerifiedAt)) + "}";
    // parseQueue skips longer JSON, so a report above the limit would be queued and then lost on
    // reading.
    if (json.size() > jsonLimit) return std::nullopt;
    return json;
}

// The ids, the sequence and the times are left out, so two events that say the same have equal
// keys. An event without error, target, behind or notice gives, for example,
// "feedVerified|upToDate||||".
std::string reportKey(const Event& event) {
    std::string behind;
    for (const auto& entry : event.behind) behind += entry + ",";
    return event.stage + "|" + event.outcome + "|" + event.errorCode + "|" + event.targetVersion + "|" + behind + "|" +
           event.notice;
}

// A line is the sequence, the time of sending and the JSON, parted by single spaces. Lines that do
// not fit this form are skipped and the rest is still read.
std::vector<QueuedReport> parseQueue(std::string_view text) {
    std::vector<QueuedReport> entries;
    std::size_t start = 0;
    while (start < text.size() && entries.size() < 1000) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        const auto first = line.find(' ');
        if (first == std::string_view::npos) continue;
        // The line is split at its first two spaces, so spaces inside the JSON do no harm.
        const auto second = line.find(' ', first + 1);
        if (second == std::string_view::npos) continue;
        QueuedReport entry;
        if (!readNumber(line.substr(0, first), entry.sequence) ||
            !readNumber(line.substr(first + 1, second - first - 1), entry.sentAt))
            continue;
        const std::string_view json = line.substr(second + 1);
        // Tests the outer braces and the size, not the JSON itself; a line cut off in the middle
        // usually fails here.
        if (json.empty() || json.size() > jsonLimit || json.front() != '{' || json.back() != '}') continue;
        entry.json = std::string(json);
        entries.push_back(std::move(entry));
    }
    return entries;
}

void pruneQueue(std::vector<QueuedReport>& entries, std::int64_t now) {
    // Drops entries more than an hour ahead of now, which a changed clock can leave behind, and
    // those older than 14 days (14 × 86400 = 1209600).
    std::erase_if(entries, [now](const QueuedReport& e) { return e.sentAt > now + 3600 || e.sentAt < now - 1209600; });
    // Numbers can repeat once the sequence has started over; the stable sort then keeps the order
    // of the file. Of more than 50 entries, the ones with the lowest numbers go.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QueuedReport& a, const QueuedReport& b) { return a.sequence < b.sequence; });
    if (entries.size() > 50) entries.erase(entries.begin(), entries.end() - 50);
}

std::string queueText(const std::vector<QueuedReport>& entries) {
    std::string text;
    for (const auto& e : entries) text += std::to_string(e.sequence) + " " + std::to_string(e.sentAt) + " " + e.json + "\n";
    return text;
}

// Runs one sendReport on its own thread. It holds its own reference to the core and keeps the
// start time, by which the queue is pruned.
class Sender::Worker : public juce::Thread {
public:
    Worker(std::shared_ptr<SenderCore> core, std::int64_t startedAt)
        : juce::Thread("Harbelle Nexory report"), core_(std::move(core)), startedAt_(startedAt) {}
    // stopThread ends a thread by force when the wait runs out; the destructor of Sender avoids
    // that by giving up a worker that is still running.
    ~Worker() override { stopThread(stopWaitMs); }
    void run() override {
        sendReport(*core_, startedAt_, [this] { return threadShouldExit(); });
    }

private:
    std::shared_ptr<SenderCore> core_;
    std::int64_t startedAt_;
};

namespace {

// Senders' workers still running at shutdown: never deleted while their
// thread may be inside them.
std::vector<Sender::Worker*>& abandonedWorkers() {
    // Allocated and not freed, so that no destructor touches these workers while the program ends.
    static auto* workers = new std::vector<Sender::Worker*>();
    return *workers;
}

}  // namespace

Sender::Sender(std::string folder, std::string serverBase, Log log) : core_(std::make_shared<SenderCore>()) {
    core_->folder = std::move(folder);
    core_->serverBase = std::move(serverBase);
    core_->log = std::move(log);
}

// The worker gets the signal and up to 12 seconds. If its thread has not ended by then, for
// instance within a request, the object is handed to abandonedWorkers instead of being deleted
// under it.
Sender::~Sender() {
    if (!worker_) return;
    worker_->signalThreadShouldExit();
    if (!worker_->waitForThreadToExit(stopWaitMs)) abandonedWorkers().push_back(worker_.release());
    worker_.reset();
}

std::string Sender::installationId() {
    std::lock_guard lock(core_->mutex);
    return identifierLocked(*core_);
}

bool Sender::sending() const { return worker_ && worker_->isThreadRunning(); }

bool enabled(const Sender& sender) { return allowed(*sender.core()); }

// Fills in the ids, the sequence and the time itself, whatever the caller put there. It queues the
// report and does not send it; startSending does that.
void nextReport(Sender& sender, Event event, std::int64_t now) {
    SenderCore& core = *sender.core();
    if (!allowed(core)) return;
    // Held from reading the sequence to writing the queue, so two reports cannot get the same
    // number and the worker cannot rewrite the queue in between.
    std::lock_guard lock(core.mutex);
    event.installationId = identifierLocked(core);
    event.eventId = newId();
    event.sentAt = now;

    const auto stored = readSmall(core.file("update-report-sequence"), 32);
    const std::int64_t last = stored ? leadingNumber(*stored) : 0;
    // A missing file counts as 0 and gives 1. 2147483646 still gives 2147483647, the highest
    // number eventJson accepts; after that, or after a negative number, it starts again at 1.
    event.sequence = last >= 0 && last <= 2147483646 ? last + 1 : 1;
    // Written before the event is checked, so a report that eventJson refuses still uses up its
    // number and leaves a gap.
    writeFile(core, "update-report-sequence", std::to_string(event.sequence));

    const auto json = eventJson(event);
    if (!json) {
        core.say("report: not built, a value outside the contract (" + event.stage + " " + event.outcome + ")");
        return;
    }
    auto entries = loadQueue(core);
    entries.push_back({event.sequence, now, *json});
    // Pruning follows the append, so a 51st entry pushes out the one with the lowest number.
    pruneQueue(entries, now);
    writeFile(core, "update-reports", queueText(entries));
}

// One worker runs at a time, and a finished one is replaced. worker_ is not covered by the mutex,
// so these calls and the destructor must not overlap.
void startSending(Sender& sender, std::int64_t now) {
    if (!enabled(sender) || sender.core()->endpointMissing.load()) return;
    if (sender.worker_ && sender.worker_->isThreadRunning()) return;
    sender.worker_ = std::make_unique<Sender::Worker>(sender.core(), now);
    sender.worker_->startThread();
}

// Posts the queue by rising sequence until an entry has to be kept, ten were tried or stop says
// so. What is left waits for the next startSending.
void sendReport(SenderCore& core, std::int64_t now, const std::function<bool()>& stop) {
    std::vector<QueuedReport> entries;
    {
        // The entries are copied under the lock, which is then released, so that a slow request
        // does not hold up nextReport. The pruning here affects the copy and not the file.
        std::lock_guard lock(core.mutex);
        if (reports::reportsMarkerPresent(core.folder)) return;
        entries = loadQueue(core);
        pruneQueue(entries, now);
    }
    int sent = 0;
    for (const auto& entry : entries) {
        // The counter passes 0 to 9 and returns at 10, so one run sends ten reports at most.
        if (sent++ == 10 || (stop && stop())) return;
        supportsend::Body body{"application/json", entry.json, {}};
        supporthttp::Request request;
        request.method = "POST";
        request.url = core.serverBase + "/api/v1/nexory/update-report";
        request.body = &body;
        request.anonymous = true;
        request.answerLimit = 4096;
        const auto answer = supporthttp::perform(request, {}, nullptr);
        const int status = answer.status;
        const std::string code = serverErrorCode(answer.body);
        const std::string codePart = code.empty() ? std::string() : " " + code;
        bool kept = false;
        // A report taken by the server falls through to the removal below. So does one refused
        // with the codes of the next branch, since repeating the same content would block the
        // queue behind it.
        if (status == 200 || status == 202) {
        } else if (status == 400 || status == 403 || status == 413 || status == 415) {
            core.say("report: refused " + std::to_string(status) + codePart);
        } else if (status == 0) {
            core.say("report: no answer (" + answer.errorText + "), kept");
            kept = true;
        } else {
            if (status == 404) core.endpointMissing.exchange(true);
            core.say("report: kept, " + std::to_string(status) + codePart);
            kept = true;
        }
        // A kept report ends the run, so later ones do not overtake it. The marker is looked at
        // again because the reports may have been switched off during the request; the queue is
        // then left alone.
        if (reports::reportsMarkerPresent(core.folder) || kept) return;
        std::lock_guard lock(core.mutex);
        // Read again, since nextReport may have added entries during the request; writing back the
        // earlier copy would lose them.
        auto current = loadQueue(core);
        // The JSON is compared too, because a sequence that started over can give two entries the
        // same number.
        std::erase_if(current, [&](const QueuedReport& e) { return e.sequence == entry.sequence && e.json == entry.json; });
        writeFile(core, "update-reports", queueText(current));
    }
}

}  // namespace torva::nexory::updatereport

namespace torva::nexory {

// Takes the same mutex as nextReport and the queue updates of sendReport, so the marker and the
// queue do not change in the middle of their work.
void setUpdateReports(updatereport::Sender& sender, bool on) {
    auto& core = *sender.core();
    std::lock_guard lock(core.mutex);
    const std::string marker = core.file("no-update-reports");
    if (on) {
        // A missing marker already means on; just a failed deletion is logged.
        if (platform::entryKind(marker) != platform::EntryKind::missing &&
            platform::deleteFile(marker) != platform::winerr::success)
            core.say("report: no-update-reports not removed");
        return;
    }
    // A marker that exists is not written again. It is put in place before the queue is deleted,
    // so a running sendReport finds it after its current request and stops.
    if (platform::createFolders(core.folder) != platform::winerr::success ||
        (platform::entryKind(marker) == platform::EntryKind::missing &&
         platform::writeFileReplacing(marker, "", ".tmp") != platform::winerr::success))
        core.say("report: no-update-reports not written");
    const std::string queue = core.file("update-reports");
    if (platform::entryKind(queue) != platform::EntryKind::missing &&
        platform::deleteFile(queue) != platform::winerr::success)
        core.say("report: the queue was not erased");
    core.say("report: switched off in the preferences, the queue erased");
}

}  // namespace torva::nexory
