#pragma once
// The Windows event log as wevtapi reads it: EvtQuery over a channel with an
// XPath filter, EvtNext in batches, EvtRender of an event's XML.
//
// - Each channel ("Application", "System", ...) is a folder `eventlog/<channel>/`
//   of the machine root ("/" in a channel name becomes "%"), one file per
//   event: its XML (UTF-8) named after its record number,
//   `<20-digit record id>.xml`. Record numbers grow by one per event, so a
//   reader that remembers the last one it saw can find the events written
//   after it. Events are written by the machine itself (Windows Error
//   Reporting, the resource detector), played by `event_log_standin.h`.
// - Queries: "*" alone, or "*[System[...]]" made of the parts Windows'
//   filters use, each found in the text and applied together:
//   `Provider[@Name='A' or @Name='B']` (the event's provider is one of them),
//   `EventID=N` (one of the ids named), `TimeCreated[timediff(@SystemTime) <=
//   MS]` (the event's SystemTime at most MS milliseconds before now). Other
//   parts are not understood and filter nothing. A query that does not begin
//   with "*" fails with 15001 (ERROR_EVT_INVALID_QUERY).
// - Errors: 15007 (ERROR_EVT_CHANNEL_NOT_FOUND) for a channel that has no
//   folder, 5 when the account may not read the channel's folder, 259
//   (ERROR_NO_MORE_ITEMS) from `next` at the end, 122 from `renderXml` when
//   the buffer is too small (with the size needed).
// - Subscriptions (EvtSubscribe to future events with a callback): the
//   channel's folder is watched (inotify); each event moved into it after the
//   subscription began that passes the filter is handed to the callback, in
//   record order, on the subscription's own thread. Closing the subscription
//   waits for a callback under way, as EvtClose does.
// - Standard channels "Application" and "System" exist on every machine.
// - Not played: bookmarks, subscriptions to past events, remote sessions,
//   event metadata.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform::evt {

inline constexpr WinCode invalidQuery = 15001;
inline constexpr WinCode channelNotFound = 15007;
inline constexpr WinCode noMoreItems = 259;

inline constexpr std::uint32_t queryChannelPath = 0x1;
inline constexpr std::uint32_t queryReverseDirection = 0x200;  // newest first

struct Event {
    std::uint64_t recordId = 0;
    std::string file;  // host path of the event's XML
};

class Query {
public:
    Query() = default;

private:
    friend Result<Query> query(std::string_view, std::string_view, std::uint32_t);
    friend Result<std::vector<Event>> next(Query&, std::size_t, std::chrono::milliseconds);
    struct State;
    std::shared_ptr<State> state_;
};

// EvtQuery on the local machine.
Result<Query> query(std::string_view channel, std::string_view xpath, std::uint32_t flags);
// EvtNext: the next events that pass the filter, at most `count`; fails with
// 259 once none is left. Events already written never take the time-out.
Result<std::vector<Event>> next(Query& query, std::size_t count, std::chrono::milliseconds timeout);

struct Rendered {
    WinCode error = 0;         // 122 when bufferBytes is too small
    std::uint32_t bytesNeeded = 0;  // UTF-16 bytes with the terminator
    std::u16string xml;        // without the terminator
};
// EvtRender with EvtRenderEventXml into a buffer of bufferBytes (0 asks the size).
Rendered renderXml(const Event& event, std::uint32_t bufferBytes);

inline constexpr std::uint32_t subscribeToFutureEvents = 1;

// EVT_SUBSCRIBE_NOTIFY_ACTION: an event, or an error notice (the event is
// then empty).
enum class SubscribeAction : std::uint32_t { error = 0, deliver = 1 };
using SubscribeCallback = std::uint32_t (*)(SubscribeAction action, void* context, const Event& event);

class Subscription {
public:
    Subscription();
    ~Subscription();
    Subscription(Subscription&&) noexcept;
    Subscription& operator=(Subscription&&) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    bool active() const { return state_ != nullptr; }
    // EvtClose: no callback runs once it returns.
    void close();

private:
    friend Result<Subscription> subscribe(std::string_view, std::string_view, std::uint32_t, void*, SubscribeCallback);
    struct State;
    std::unique_ptr<State> state_;
};

// EvtSubscribe on the local machine with no signal event and no bookmark;
// only subscribeToFutureEvents is played (87 for other flags). 15007 for a
// channel without a folder, 15001 for a query that does not begin with "*".
Result<Subscription> subscribe(std::string_view channel, std::string_view xpath, std::uint32_t flags, void* context,
                               SubscribeCallback callback);

}  // namespace platform::evt
