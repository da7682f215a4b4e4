// EvtSubscribe to future events: a watch on the channel's folder. Events are
// moved into the folder under their final name (writeEvent), so a move into
// it, or a file closed after writing, is a new event to look at.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/base/host_state_file.h"
#include "platform/eventlog/event_log.h"
#include "platform/eventlog/internal/event_filter.h"

namespace fs = std::filesystem;

namespace platform::evt {

using namespace detail;

namespace {

// The records of the folder above `after`, lowest first.
std::vector<Event> eventsAfter(const fs::path& folder, std::uint64_t after) {
    // A folder that can't be opened or stops being readable ends the loop with what was gathered
    // so far, so callers see an empty or shorter list, not an error. Names that are no record
    // names are passed over.
    std::vector<Event> events;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto record = recordOf(it->path().filename().string());
        if (record && *record > after) events.push_back({*record, it->path().string()});
    }
    // Directory order is arbitrary. deliverNew raises seen one record at a time and lastRecord
    // takes the last entry, so both need ascending numbers.
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.recordId < b.recordId; });
    return events;
}

// Zero for an empty folder, which makes the first record written later count as new.
std::uint64_t lastRecord(const fs::path& folder) {
    const auto events = eventsAfter(folder, 0);
    return events.empty() ? 0 : events.back().recordId;
}

}  // namespace

// Lives on the heap, so the thread's plain pointer to it stays valid when the Subscription is
// moved. Everything the thread reads is set before it starts; from then on only the thread touches
// seen.
struct Subscription::State {
    fs::path folder;
    Filter filter;
    void* context = nullptr;
    SubscribeCallback callback = nullptr;
    std::uint64_t seen = 0;  // the highest record looked at
    int watch = -1;          // inotify descriptor
    int stop = -1;           // eventfd raised by close
    std::thread thread;

    // Also frees a half-built state when subscribe gives up early, hence the checks for -1. A
    // started thread must be joined before this runs, as destroying a joinable std::thread ends
    // the process.
    ~State() {
        if (watch >= 0) ::close(watch);
        if (stop >= 0) ::close(stop);
    }

    // Lists the folder again instead of trusting the names in the notifications. With seen at 5
    // and files 6 and 7 present, both are looked at in that order and seen ends at 7; a second
    // notification for the same file then finds nothing.
    void deliverNew() {
        // Taken once, so one pass measures the age of all its events against the same moment.
        const std::int64_t now = nowMs();
        for (const Event& event : eventsAfter(folder, seen)) {
            // Raised before the checks below, so a record that is too large, unreadable or
            // filtered out is not looked at again.
            seen = event.recordId;
            std::error_code ec;
            if (fs::file_size(event.file, ec) > renderLimit || ec) continue;
            const auto text = hoststate::readWhole(event.file);
            if (!text || !filter.passes(*text, now)) continue;
            callback(SubscribeAction::deliver, context, event);
        }
    }

    void run() {
        bool watching = true;
        char buffer[4096];
        while (true) {
            // poll ignores a negative descriptor. Once the folder is gone, only close can wake the
            // thread.
            pollfd fds[2] = {{stop, POLLIN, 0}, {watching ? watch : -1, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            // Looked at before the watch, so a close wins over notifications still waiting.
            if (fds[0].revents != 0) break;
            if ((fds[1].revents & POLLIN) == 0) continue;
            bool folderGone = false;
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            // Entries vary in length: a fixed header, then len bytes of name. With a 16-byte
            // header and len 32, the next entry starts 48 bytes on. A failed read gives -1 and
            // skips the loop.
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
                const auto* change = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((change->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) folderGone = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + change->len);
            }
            if (!folderGone) {
                deliverNew();
                continue;
            }
            // The channel went away: Windows reports an error to the subscriber.
            watching = false;
            // Told once, with an empty event, because the watch is no longer polled. The thread
            // stays until close joins it.
            callback(SubscribeAction::error, context, Event{});
        }
    }
};

Subscription::Subscription() = default;
Subscription::~Subscription() { close(); }
Subscription::Subscription(Subscription&&) noexcept = default;

// The running subscription is closed first; overwriting state_ directly would destroy a State
// whose thread is still running.
Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        close();
        state_ = std::move(other.state_);
    }
    return *this;
}

// Wakes the thread, waits for it, then frees the state it was using. After the return no callback
// runs. The callback must not call this for its own subscription, since a thread can't join
// itself.
void Subscription::close() {
    if (!state_) return;
    // The thread never reads the eventfd, so it stays raised and the wake is not lost while a
    // callback is busy.
    const std::uint64_t one = 1;
    if (::write(state_->stop, &one, sizeof one) < 0) {
        // An eventfd write fails only on overflow; the thread is woken either way.
    }
    if (state_->thread.joinable()) state_->thread.join();
    state_.reset();
}

Result<Subscription> subscribe(std::string_view channel, std::string_view xpath, std::uint32_t flags, void* context,
                               SubscribeCallback callback) {
    if (flags != subscribeToFutureEvents || callback == nullptr)
        return Result<Subscription>::failure(winerr::invalidParameter);
    if (!validChannel(channel)) return Result<Subscription>::failure(channelNotFound);
    auto filter = parseQuery(xpath);
    if (!filter) return Result<Subscription>::failure(invalidQuery);
    auto state = std::make_unique<Subscription::State>();
    state->folder = channelFolder(channel);
    std::error_code ec;
    if (!fs::is_directory(state->folder, ec)) return Result<Subscription>::failure(channelNotFound);
    if (::access(state->folder.c_str(), R_OK | X_OK) != 0) return Result<Subscription>::failure(winerr::accessDenied);
    state->filter = std::move(*filter);
    state->context = context;
    state->callback = callback;
    state->watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    state->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state->watch < 0 || state->stop < 0) return Result<Subscription>::failure(winerr::notEnoughMemory);
    if (::inotify_add_watch(state->watch, state->folder.c_str(),
                            IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF) < 0)
        return Result<Subscription>::failure(errno == EACCES ? winerr::accessDenied : winerr::generalFailure);
    // Watched first, then the last record read: no event falls between.
    state->seen = lastRecord(state->folder);
    // Taken before state is moved into the result; the object itself stays where it is.
    auto* raw = state.get();
    state->thread = std::thread([raw] { raw->run(); });
    Subscription made;
    made.state_ = std::move(state);
    return made;
}

}  // namespace platform::evt
