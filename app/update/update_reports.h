#pragma once
// Update reports: how each installation's self-update goes, as small JSON
// records under a fixed contract, numbered, queued in "update-reports" of the
// per-user data folder (at most 50, none older than 14 days) and sent one by
// one to the store on the thread "Harbelle Nexory report". The user's switch
// "no-update-reports" stops and erases them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::updatereport {

struct Event {
    std::string eventId;
    std::string installationId;
    std::int64_t sequence = 0;
    std::int64_t sentAt = 0;
    std::string profile;
    std::string platform;
    std::string arch;
    std::string system;
    std::string appVersion;
    std::string agentVersion;    // empty: null
    std::string serviceVersion;  // empty: null
    bool reinstalled = false;
    std::string attemptId;       // empty: null
    std::string targetVersion;   // empty: null
    std::string stage;
    std::string outcome;
    std::vector<std::string> behind;
    std::string errorCode;       // empty: null
    std::string notice;          // empty: null
    std::int64_t lastFeedVerifiedAt = 0;  // 0: null
};

// Three decimal parts of at most 5 digits, no leading zero in a longer part.
bool isPlainVersion(std::string_view text);
// The same with at most 6 digits in the third part (the system's build).
bool validVersion(std::string_view text);

// The JSON text, or nothing when a rule of the contract fails or the text
// would pass 4096 bytes.
std::optional<std::string> eventJson(const Event& event);

// "stage|outcome|errorCode|targetVersion|behind,...|notice".
std::string reportKey(const Event& event);

struct QueuedReport {
    std::int64_t sequence = 0;
    std::int64_t sentAt = 0;
    std::string json;
    bool operator==(const QueuedReport&) const = default;
};

std::vector<QueuedReport> parseQueue(std::string_view text);
// Drops entries more than an hour ahead or 14 days behind `now`, sorts by
// sequence and keeps the last 50.
void pruneQueue(std::vector<QueuedReport>& entries, std::int64_t now);
std::string queueText(const std::vector<QueuedReport>& entries);

using Log = std::function<void(const juce::String& line)>;

struct SenderCore;

class Sender {
public:
    // `folder`: the per-user data folder; `serverBase`: "https://" and the
    // store's host; `log`: the program log.
    Sender(std::string folder, std::string serverBase, Log log);
    // Asks the worker to stop and waits at most 12 s; a worker still running
    // then is left to end on its own (it holds what it uses).
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // The installation's identifier, read or drawn once per run.
    std::string installationId();
    // A sending pass runs: a seam only tests use, to wait on.
    bool sending() const;

    std::shared_ptr<SenderCore> core() const { return core_; }

    class Worker;

private:
    friend void startSending(Sender& sender, std::int64_t now);
    std::shared_ptr<SenderCore> core_;
    std::unique_ptr<Worker> worker_;
};

// Reports may be built and sent: no "no-update-reports", an https store and
// no "HARBELLE_NEXORY_NO_REPORT=1".
bool enabled(const Sender& sender);
// Completes (identifier, event id, time, sequence), checks and queues a report.
void nextReport(Sender& sender, Event event, std::int64_t now);
// Starts one sending pass unless one runs, reports are off or the endpoint
// answered 404 in this run.
void startSending(Sender& sender, std::int64_t now);
// One pass, as the worker runs it; `stop` is its exit request.
void sendReport(SenderCore& core, std::int64_t now, const std::function<bool()>& stop);


}  // namespace torva::nexory::updatereport

namespace torva::nexory {
// The user's switch: on removes the marker; off writes it and erases the queue.
void setUpdateReports(updatereport::Sender& sender, bool on);
}  // namespace torva::nexory
