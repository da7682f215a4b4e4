/*
 * Counts offline events per user and day, in two stages with a lock each. noteOffline only appends
 * to a bounded queue under queueMutex_, so it does not wait for file work; record later folds that
 * queue into counts_ under stateMutex_, and writeFiles saves the result. The flush thread, query,
 * foldAndWrite and the destructor all drive these two steps. Where both locks are needed,
 * stateMutex_ is taken first and queueMutex_ second; the reverse order could deadlock.
 */
#include "agent/usage/usage_counter.h"

#include <future>

#include "agent/base/agent_files.h"
#include "agent/log/agent_log.h"
#include "agent/log/agent_log_line.h"
#include "common/tvrc/tvrc_types.h"
#include "platform/files/files.h"

namespace torva::nexory::usage {
namespace {

std::int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Cuts at the last backslash, so "C:\a\b" gives "C:\a". A bare file name gives an empty text, and
// writeFiles then creates no folder.
std::string parentFolder(const std::string& path) {
    const std::size_t cut = path.find_last_of('\\');
    return cut == std::string::npos ? std::string{} : path.substr(0, cut);
}

bool removeIfPresent(const std::string& path) {
    if (platform::entryKind(path) == platform::EntryKind::missing) return true;
    const platform::WinCode code = platform::deleteFile(path);
    // The file can vanish between the check and the delete, so the not-found codes count as
    // success too.
    return code == platform::winerr::success || code == platform::winerr::fileNotFound ||
           code == platform::winerr::pathNotFound;
}

}  // namespace

Counter::Counter(std::string countsFilePath, Clock clock, bool startFlushThread, ErrorSink errorSink,
                 std::chrono::milliseconds flushWait)
    : path_(std::move(countsFilePath)),
      clock_(clock ? std::move(clock) : Clock(systemSeconds)),
      errorSink_(std::move(errorSink)),
      flushWait_(flushWait) {
    // Runs before the flush thread exists, which is why load can fill counts_ without taking
    // stateMutex_.
    load();
    if (startFlushThread) flushThread_ = std::thread([this] { flushLoop(); });
}

Counter::~Counter() {
    {
        // Set under the lock so that the flush thread cannot test stop_, miss the notification and
        // then sleep out its full wait.
        std::lock_guard lock(stateMutex_);
        stop_ = true;
    }
    wakeUp_.notify_all();
    if (flushThread_.joinable()) flushThread_.join();
    try {
        std::lock_guard lock(stateMutex_);
        // The last fold and write ignores the one-minute spacing. Exceptions end here, since one
        // that left a destructor would terminate the process.
        record();
        if (dirty_) writeFiles();
    } catch (...) {
    }
}

// record and writeFiles call this with stateMutex_ held, so the sink must not call query or
// foldAndWrite: the mutex is not recursive.
void Counter::reportError(const std::string& word) {
    if (errorSink_) errorSink_(word);
}

void Counter::noteOffline(std::int64_t time) {
    std::lock_guard lock(queueMutex_);
    for (const std::string& user : countingUsers_) {
        // When the queue is full, the event is dropped for the remaining users. With 4095 events
        // queued and three counting users, only the first gets one.
        if (queue_.size() >= maxQueuedEvents) break;
        queue_.push_back(Event{time, "offline", user});
    }
}

void Counter::record() {
    const std::int64_t now = clock_();
    std::deque<Event> events;
    {
        // The swap keeps queueMutex_ held just briefly. An event that throws in the loop below is
        // lost, but the ones after it are still counted.
        std::lock_guard lock(queueMutex_);
        events.swap(queue_);
    }
    bool failed = false;
    for (const Event& event : events) {
        try {
            if (event.time < now - keptSeconds || !::usage::isUserKey(event.user)) continue;
            ::usage::DayMap& days = counts_[event.user];
            if (event.kind == "offline") {
                days[::usage::formatDay(event.time)].offline += 1;
                dirty_ = true;
            }
        } catch (...) {
            failed = true;
        }
    }
    if (failed && !internalErrorReported_) {
        internalErrorReported_ = true;
        reportError("USAGE_COUNTS_INTERNAL");
    }
    // Days before the one 30 days ago are dropped; that day itself stays. The loop stops at the
    // first kept day, so it relies on the map being in ascending day order.
    const std::string cut = ::usage::formatDay(now - keptSeconds);
    for (auto& [user, days] : counts_) {
        for (auto day = days.begin(); day != days.end() && day->first < cut;) {
            day = days.erase(day);
            dirty_ = true;
        }
    }
}

bool Counter::writeFiles() {
    // Set first so that a failed write stays due, even when the caller came here with no change
    // noted.
    dirty_ = true;
    const std::string temporary = path_ + std::string(replacingSuffix);
    if (!counts_.empty()) {
        const std::string text = ::usage::writeCountsFile(counts_, ::usage::formatDay(clock_()));
        const std::string folder = parentFolder(path_);
        if (!folder.empty() && platform::createFolders(folder) != platform::winerr::success) {
            reportError("USAGE_COUNTS_NOT_WRITTEN");
            return false;
        }
        // Written under ".new", flushed, then moved over the old file.
        if (platform::writeFileReplacing(path_, text, replacingSuffix) != platform::winerr::success) {
            reportError("USAGE_COUNTS_NOT_WRITTEN");
            return false;
        }
    } else if (!removeIfPresent(path_) || !removeIfPresent(temporary)) {
        reportError("USAGE_COUNTS_NOT_ERASED");
        return false;
    }
    dirty_ = false;
    // The file is written whole from counts_, so one success carries out the erasures of all
    // waiting users.
    pendingErasures_.clear();
    return true;
}

void Counter::load() {
    if (path_.empty() || platform::entryKind(path_) == platform::EntryKind::missing) return;
    std::optional<std::uint64_t> size;
    if (const auto info = platform::fileInfo(path_); info && info->kind == platform::EntryKind::file)
        size = info->size;
    std::string text;
    if (size && *size <= ::usage::countsFileLimit) {
        if (auto read = platform::readTextFile(path_, ::usage::countsFileLimit))
            text = std::move(*read);
        else
            size.reset();
    }
    // A counts file that cannot be read is dropped: the counts start again
    // and the next write replaces it.
    if (!::usage::readCountsFile(text, size, ::usage::formatDay(clock_()), counts_))
        reportError("USAGE_COUNTS_DROPPED");
}

void Counter::flushLoop() {
    std::unique_lock lock(stateMutex_);
    std::int64_t last = clock_();
    while (!stop_) {
        // The wait releases stateMutex_, so queries can run between folds; it is held again for
        // the fold and the write.
        wakeUp_.wait_for(lock, flushWait_, [this] { return stop_; });
        if (stop_) break;
        try {
            record();
            // Folds happen at each wake, writes at least 60 seconds apart. A write that returns
            // false also moves last, so its retry waits another 60 seconds.
            if (dirty_ && clock_() - last >= writeEverySeconds) {
                writeFiles();
                last = clock_();
            }
        } catch (...) {
        }
    }
}

std::optional<std::string> Counter::query(const CountsRequest& request, const std::string& user) {
    try {
        if (!::usage::isUserKey(user)) return std::nullopt;
        std::lock_guard lock(stateMutex_);
        if (!request.clear) {
            // An earlier clear that could not be saved is finished first; until that works, the
            // user's reads fail.
            if (pendingErasures_.count(user) != 0 && !writeFiles()) return std::nullopt;
            {
                std::lock_guard queueLock(queueMutex_);
                if (countingUsers_.insert(user).second) dirty_ = true;
            }
            record();
            ::usage::DayMap& days = counts_[user];
            if (!request.since.empty()) {
                // A read also deletes: days up to and including since are erased, and the answer
                // holds the later ones. An empty since erases nothing.
                for (auto day = days.begin(); day != days.end() && !(day->first > request.since);) {
                    day = days.erase(day);
                    dirty_ = true;
                }
            }
            return ::usage::writeCounts(days, ::usage::formatDay(clock_()), answerLimit);
        }
        {
            // Removing the user and the queued events under one lock stops a later fold from
            // bringing erased counts back. The user counts again from the next read.
            std::lock_guard queueLock(queueMutex_);
            countingUsers_.erase(user);
            std::erase_if(queue_, [&](const Event& event) { return event.user == user; });
        }
        counts_.erase(user);
        pendingErasures_.insert(user);
        if (!writeFiles()) return std::nullopt;
        return std::string{};
    } catch (...) {
        return std::nullopt;
    }
}

bool Counter::foldAndWrite() {
    std::lock_guard lock(stateMutex_);
    record();
    return dirty_ ? writeFiles() : true;
}

bool flushWithin(const std::shared_ptr<Counter>& counter, std::int64_t milliseconds) {
    if (!counter) return true;
    try {
        // The thread shares ownership of the counter and the promise, so both outlive a caller
        // that gives up waiting. After a timeout the result is false, though the write may still
        // complete.
        auto promise = std::make_shared<std::promise<bool>>();
        std::future<bool> result = promise->get_future();
        std::thread([counter, promise] {
            bool written = false;
            try {
                written = counter->foldAndWrite();
            } catch (...) {
                written = false;
            }
            promise->set_value(written);
        }).detach();
        if (result.wait_for(std::chrono::milliseconds(milliseconds)) != std::future_status::ready) return false;
        return result.get();
    } catch (...) {
        return false;
    }
}

std::shared_ptr<Counter> makeUsageCounter() {
    const std::string path = usageCountsPath();
    if (path.empty()) {
        appendAgentLog(agentLogLine("usage", static_cast<std::uint16_t>(ReplyStatus::internalError),
                                    "USAGE_COUNTS_UNAVAILABLE", logTimeNow(), -1, "", ""));
        return {};
    }
    return std::make_shared<Counter>(path, Counter::Clock{}, true, [](const std::string& word) {
        emitLogLine(agentLogLine("usage", static_cast<std::uint16_t>(ReplyStatus::storageError), word, logTimeNow(),
                                 -1, "", ""));
    });
}

}  // namespace torva::nexory::usage
