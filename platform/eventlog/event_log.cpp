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

namespace fs = std::filesystem;

namespace platform::evt {
namespace {

constexpr std::uint64_t renderLimit = 4u << 20;  // larger files are no events anyone wrote

bool validChannel(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == ' ' || c == '.' || c == '/';
        if (!ok) return false;
    }
    return name != "." && name != "..";
}

fs::path channelFolder(std::string_view channel) {
    std::string folder(channel);
    std::replace(folder.begin(), folder.end(), '/', '%');
    return facilityFolder("eventlog") / folder;
}

std::optional<std::uint64_t> recordOf(const std::string& fileName) {
    if (fileName.size() != 24 || !fileName.ends_with(".xml")) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(fileName.data(), fileName.data() + 20, value);
    if (error != std::errc() || end != fileName.data() + 20) return std::nullopt;
    return value;
}

// An attribute or element value quoted either way, as the event XML has it.
std::string attribute(std::string_view xml, std::string_view name) {
    for (const char quote : {'\'', '"'}) {
        const std::string open = std::string(name) + "=" + quote;
        const std::size_t at = xml.find(open);
        if (at == std::string_view::npos) continue;
        const std::size_t end = xml.find(quote, at + open.size());
        if (end != std::string_view::npos) return std::string(xml.substr(at + open.size(), end - at - open.size()));
    }
    return {};
}

std::optional<std::uint32_t> eventIdOf(std::string_view xml) {
    const std::size_t tag = xml.find("<EventID");
    if (tag == std::string_view::npos) return std::nullopt;
    const std::size_t close = xml.find('>', tag);
    if (close == std::string_view::npos) return std::nullopt;
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(xml.data() + close + 1, xml.data() + xml.size(), id);
    if (error != std::errc() || end == xml.data() + close + 1) return std::nullopt;
    return id;
}

// "2024-03-07T14:15:02.1234567Z" as milliseconds since 1970.
std::optional<std::int64_t> systemTimeMs(const std::string& text) {
    if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
        return std::nullopt;
    std::tm tm{};
    const auto number = [&](std::size_t at, std::size_t length) -> std::optional<int> {
        int value = 0;
        const auto [end, error] = std::from_chars(text.data() + at, text.data() + at + length, value);
        if (error != std::errc() || end != text.data() + at + length) return std::nullopt;
        return value;
    };
    const auto year = number(0, 4), month = number(5, 2), day = number(8, 2), hour = number(11, 2),
               minute = number(14, 2), second = number(17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    std::int64_t ms = static_cast<std::int64_t>(timegm(&tm)) * 1000;
    if (text.size() > 20 && text[19] == '.') {
        int fraction = 0;
        int digits = 0;
        for (std::size_t i = 20; i < text.size() && digits < 3 && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
            fraction = fraction * 10 + (text[i] - '0');
        while (digits++ < 3) fraction *= 10;
        ms += fraction;
    }
    return ms;
}

struct Filter {
    std::set<std::string> providers;
    std::set<std::uint32_t> eventIds;
    std::optional<std::int64_t> maxAgeMs;

    bool passes(std::string_view xml, std::int64_t nowMs) const {
        if (!providers.empty() && providers.count(attribute(xml, "Provider Name")) == 0) return false;
        if (!eventIds.empty()) {
            const auto id = eventIdOf(xml);
            if (!id || eventIds.count(*id) == 0) return false;
        }
        if (maxAgeMs) {
            const auto at = systemTimeMs(attribute(xml, "SystemTime"));
            if (!at || nowMs - *at > *maxAgeMs) return false;
        }
        return true;
    }
};

std::optional<Filter> parseQuery(std::string_view xpath) {
    while (!xpath.empty() && xpath.front() == ' ') xpath.remove_prefix(1);
    if (!xpath.starts_with('*')) return std::nullopt;
    Filter filter;
    for (std::size_t at = 0; (at = xpath.find("@Name=", at)) != std::string_view::npos;) {
        at += 6;
        if (at >= xpath.size()) break;
        const char quote = xpath[at];
        const std::size_t end = xpath.find(quote, at + 1);
        if ((quote != '\'' && quote != '"') || end == std::string_view::npos) return std::nullopt;
        filter.providers.emplace(xpath.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    for (std::size_t at = 0; (at = xpath.find("EventID=", at)) != std::string_view::npos;) {
        at += 8;
        std::uint32_t id = 0;
        const auto [end, error] = std::from_chars(xpath.data() + at, xpath.data() + xpath.size(), id);
        if (error != std::errc()) return std::nullopt;
        filter.eventIds.insert(id);
        at = static_cast<std::size_t>(end - xpath.data());
    }
    if (const std::size_t at = xpath.find("timediff(@SystemTime)"); at != std::string_view::npos) {
        const std::size_t le = xpath.find("<=", at);
        if (le == std::string_view::npos) return std::nullopt;
        std::size_t digits = le + 2;
        while (digits < xpath.size() && xpath[digits] == ' ') ++digits;
        std::int64_t ms = 0;
        const auto [end, error] = std::from_chars(xpath.data() + digits, xpath.data() + xpath.size(), ms);
        if (error != std::errc()) return std::nullopt;
        filter.maxAgeMs = ms;
    }
    return filter;
}

std::int64_t nowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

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
    if (::access(folder.c_str(), R_OK | X_OK) != 0) return Result<Query>::failure(winerr::accessDenied);
    auto state = std::make_shared<Query::State>();
    state->filter = std::move(*filter);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (const auto record = recordOf(name)) state->events.push_back({*record, it->path().string()});
    }
    if (ec) return Result<Query>::failure(winerr::accessDenied);
    const bool reverse = (flags & queryReverseDirection) != 0;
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
    const std::int64_t now = nowMs();
    while (batch.size() < count && state->position < state->events.size()) {
        const Event& event = state->events[state->position++];
        std::error_code ec;
        if (fs::file_size(event.file, ec) > renderLimit || ec) continue;
        const auto text = hoststate::readWhole(event.file);
        if (!text || text->size() > renderLimit) continue;  // removed meanwhile, or no event
        if (state->filter.passes(*text, now)) batch.push_back(event);
    }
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
    hoststate::FileLock lock(folder / ".lock");
    if (!lock.held()) return Result<std::uint64_t>::failure(winerr::accessDenied);
    std::uint64_t last = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (const auto record = recordOf(it->path().filename().string())) last = std::max(last, *record);
    const std::uint64_t record = last + 1;
    std::string name = std::to_string(record);
    name.insert(0, 20 - name.size(), '0');
    if (!hoststate::writeReplacing(folder / (name + ".xml"), std::string(xml)))
        return Result<std::uint64_t>::failure(winerr::writeFault);
    return record;
}

}  // namespace platform::evt
