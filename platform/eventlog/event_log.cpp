/*
 * Plays a Windows event channel as a folder of XML files. query lists the channel's records once
 * and sorts them; next walks that list, reading and filtering each file only when its turn comes.
 * Copies of a Query share one state, so reading through one moves the position for all. renderXml
 * converts a single event to UTF-16, and writeEvent adds a file under the next record number,
 * which queries made earlier do not see.
 */
#include "platform/eventlog/event_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <filesystem>
#include <optional>
#include <set>

#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"
#include "platform/base/utf16.h"
#include "platform/eventlog/event_log_standin.h"
#include "platform/eventlog/internal/event_filter.h"

namespace fs = std::filesystem;

namespace platform::evt {

using namespace detail;

struct Query::State {
    Filter filter;
    std::vector<Event> events;  // the channel's events when the query was made, in reading order
    std::size_t position = 0;
};

Result<Query> query(std::string_view channel, std::string_view xpath, std::uint32_t flags) {
    if (!validChannel(channel)) return Result<Query>::failure(channelNotFound);
    auto filter = parseQuery(xpath);
    if (!filter) return Result<Query>::failure(invalidQuery);
    const fs::path folder = channelFolder(channel);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return Result<Query>::failure(channelNotFound);
    // Listing the folder needs read permission and reaching the files in it needs execute
    // permission.
    if (::access(folder.c_str(), R_OK | X_OK) != 0) return Result<Query>::failure(winerr::accessDenied);
    auto state = std::make_shared<Query::State>();
    state->filter = std::move(*filter);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (const auto record = recordOf(name)) state->events.push_back({*record, it->path().string()});
    }
    // An error part way through the listing fails the query instead of passing off a partial list
    // as the whole channel.
    if (ec) return Result<Query>::failure(winerr::accessDenied);
    const bool reverse = (flags & queryReverseDirection) != 0;
    // A directory is listed in no particular order, so reading order comes from the record numbers
    // alone.
    std::sort(state->events.begin(), state->events.end(), [reverse](const Event& a, const Event& b) {
        return reverse ? a.recordId > b.recordId : a.recordId < b.recordId;
    });
    Query made;
    made.state_ = std::move(state);
    return made;
}

Result<std::vector<Event>> next(Query& query, std::size_t count, std::chrono::milliseconds) {
    auto& state = query.state_;
    if (!state) return Result<std::vector<Event>>::failure(winerr::invalidHandle);
    std::vector<Event> batch;
    // Taken once, so that all events of a batch are aged against the same instant.
    const std::int64_t now = nowMs();
    while (batch.size() < count && state->position < state->events.size()) {
        // The position moves on before the event is judged, so one that is skipped or filtered out
        // is not looked at again by a later call.
        const Event& event = state->events[state->position++];
        std::error_code ec;
        if (fs::file_size(event.file, ec) > renderLimit || ec) continue;
        const auto text = hoststate::readWhole(event.file);
        if (!text || text->size() > renderLimit) continue;  // removed meanwhile, or no event
        if (state->filter.passes(*text, now)) batch.push_back(event);
    }
    // Reached when the list runs out without a match; a count of 0 gets the same answer even with
    // events left.
    if (batch.empty()) return Result<std::vector<Event>>::failure(noMoreItems);
    return batch;
}

Rendered renderXml(const Event& event, std::uint32_t bufferBytes) {
    Rendered rendered;
    std::error_code ec;
    const std::uint64_t size = fs::file_size(event.file, ec);
    if (ec) {
        rendered.error = winerr::fileNotFound;
        return rendered;
    }
    std::optional<std::string> text;
    if (size <= renderLimit) text = hoststate::readWhole(event.file);
    std::u16string wide = text ? utf16Of(*text) : std::u16string();
    // Two bytes per UTF-16 unit plus the terminator: 100 units need 202. For a file too large to
    // read, its size serves as an upper bound, since a UTF-8 byte yields at most one unit.
    const std::uint64_t needed = text ? (wide.size() + 1) * 2 : (size + 1) * 2;
    rendered.bytesNeeded = static_cast<std::uint32_t>(std::min<std::uint64_t>(needed, 0xFFFFFFFFu));
    if (bufferBytes < needed) {
        rendered.error = winerr::insufficientBuffer;
        return rendered;
    }
    rendered.xml = std::move(wide);
    return rendered;
}

Result<std::uint64_t> writeEvent(std::string_view channel, std::string_view xml) {
    if (!validChannel(channel)) return Result<std::uint64_t>::failure(channelNotFound);
    const fs::path folder = channelFolder(channel);
    if (folder.empty()) return Result<std::uint64_t>::failure(winerr::pathNotFound);
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The lock spans both the scan and the write; otherwise two writers could see the same last
    // number and choose the same next one.
    hoststate::FileLock lock(folder / ".lock");
    if (!lock.held()) return Result<std::uint64_t>::failure(winerr::accessDenied);
    std::uint64_t last = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (const auto record = recordOf(it->path().filename().string())) last = std::max(last, *record);
    const std::uint64_t record = last + 1;
    std::string name = std::to_string(record);
    // No 64-bit number has more than 20 digits, so the subtraction cannot go below zero. Record 43
    // gets eighteen zeros in front, the width recordOf expects.
    name.insert(0, 20 - name.size(), '0');
    if (!hoststate::writeReplacing(folder / (name + ".xml"), std::string(xml)))
        return Result<std::uint64_t>::failure(winerr::writeFault);
    return record;
}

}  // namespace platform::evt
