#pragma once
// The agent's usage counter: per Windows user and per day, how often the
// agent's own exchanges with the store failed for lack of network, for the
// users whose desktop application reads its counts. Kept in the counts file
// "usage-counts", written at most once a minute while the counts change.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "common/usage/usage_counts_file.h"

namespace torva::nexory::usage {

// One queued event.
struct Event {
    std::int64_t time = 0;  // seconds since 1970 UTC
    std::string kind;       // "offline"
    std::string user;       // user key
};

// What a usage count request asks for.
struct CountsRequest {
    bool clear = false;
    std::string since;  // day key, empty for all
};

class Counter {
public:
    using Clock = std::function<std::int64_t()>;
    using ErrorSink = std::function<void(const std::string&)>;

    static constexpr std::size_t maxQueuedEvents = 4096;
    static constexpr std::int64_t keptSeconds = 2592000;  // 30 days
    static constexpr std::int64_t writeEverySeconds = 60;
    static constexpr std::size_t answerLimit = 65536;

    // An empty clock is the system time. flushWait is the flush thread's
    // sleep between folds (5 s; tests pass a short one with their own clock).
    Counter(std::string countsFilePath, Clock clock, bool startFlushThread, ErrorSink errorSink,
            std::chrono::milliseconds flushWait = std::chrono::milliseconds(5000));
    ~Counter();
    Counter(const Counter&) = delete;
    Counter& operator=(const Counter&) = delete;

    // Queues one offline event for each counting user.
    void noteOffline(std::int64_t time);

    // Reads or erases one user's counts: the usage/1 text of a read, an
    // empty text for a clear; nothing on failure.
    std::optional<std::string> query(const CountsRequest& request, const std::string& user);

    // One fold and, when the counts changed, one write (under the state lock).
    bool foldAndWrite();

private:
    void record();       // caller holds the state lock
    bool writeFiles();   // caller holds the state lock
    void load();
    void flushLoop();
    void reportError(const std::string& word);

    std::string path_;
    Clock clock_;
    ErrorSink errorSink_;
    std::chrono::milliseconds flushWait_;

    std::mutex stateMutex_;
    std::mutex queueMutex_;
    std::condition_variable_any wakeUp_;
    bool stop_ = false;
    bool dirty_ = false;
    bool internalErrorReported_ = false;
    std::set<std::string> countingUsers_;      // under queueMutex_
    std::deque<Event> queue_;                  // under queueMutex_
    std::set<std::string> pendingErasures_;    // under stateMutex_
    ::usage::UserCounts counts_;               // under stateMutex_
    std::thread flushThread_;
};

// One fold and write, waited for at most `milliseconds`; true for no counter.
bool flushWithin(const std::shared_ptr<Counter>& counter, std::int64_t milliseconds);

// The agent's counter on its counts file, or none (with a log line) when
// there is no place for the file.
std::shared_ptr<Counter> makeUsageCounter();

}  // namespace torva::nexory::usage
