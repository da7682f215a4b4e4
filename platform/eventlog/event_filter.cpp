/*
 * Turns the text of an event query into a Filter and tests event XML against it, searching for
 * fixed pieces of text instead of parsing XPath or XML. parseQuery collects provider names, event
 * ids and a maximum age; Filter::passes pulls the same values out of an event and requires every
 * condition that was set. The other functions tie channels and records to files: validChannel has
 * to accept a name before channelFolder builds a path from it, and recordOf reads the record
 * number back from a file name.
 */
#include "platform/eventlog/internal/event_filter.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "platform/base/machine_standin.h"

namespace fs = std::filesystem;

namespace platform::evt::detail {
namespace {

// An attribute or element value quoted either way, as the event XML has it.
std::string attribute(std::string_view xml, std::string_view name) {
    for (const char quote : {'\'', '"'}) {
        // The name is matched as plain text, so "Provider Name" finds the Name attribute only
        // where it directly follows the element name, as in <Provider Name='A'>.
        const std::string open = std::string(name) + "=" + quote;
        const std::size_t at = xml.find(open);
        if (at == std::string_view::npos) continue;
        const std::size_t end = xml.find(quote, at + open.size());
        if (end != std::string_view::npos) return std::string(xml.substr(at + open.size(), end - at - open.size()));
    }
    return {};
}

std::optional<std::uint32_t> eventIdOf(std::string_view xml) {
    // The tag is left open in the search so that attributes may follow: <EventID
    // Qualifiers='0'>1001</EventID> gives 1001, as the number is read from behind the '>' up to
    // the next '<'.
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
        // The number has to fill its whole field, so "3:" in a two-character field is refused.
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
    // timegm takes the fields as UTC, which the trailing Z stands for; mktime would shift them by
    // the local time zone.
    std::int64_t ms = static_cast<std::int64_t>(timegm(&tm)) * 1000;
    if (text.size() > 20 && text[19] == '.') {
        int fraction = 0;
        int digits = 0;
        // Only milliseconds are kept: ".1234567" gives 123, and a short ".5" is padded to 500.
        for (std::size_t i = 20; i < text.size() && digits < 3 && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
            fraction = fraction * 10 + (text[i] - '0');
        while (digits++ < 3) fraction *= 10;
        ms += fraction;
    }
    return ms;
}

}  // namespace

bool validChannel(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    for (const char c : name) {
        // '%' is not allowed, so replacing '/' with '%' in channelFolder cannot lead two channels
        // to one folder.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == ' ' || c == '.' || c == '/';
        if (!ok) return false;
    }
    // These two would name the event log folder itself and its parent. "../x" does no such thing,
    // as its slash is replaced.
    return name != "." && name != "..";
}

fs::path channelFolder(std::string_view channel) {
    std::string folder(channel);
    std::replace(folder.begin(), folder.end(), '/', '%');
    return facilityFolder("eventlog") / folder;
}

std::optional<std::uint64_t> recordOf(const std::string& fileName) {
    // Twenty digits and ".xml" make 24 characters; other files in the folder, such as ".lock",
    // yield no record.
    if (fileName.size() != 24 || !fileName.ends_with(".xml")) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(fileName.data(), fileName.data() + 20, value);
    if (error != std::errc() || end != fileName.data() + 20) return std::nullopt;
    return value;
}

bool Filter::passes(std::string_view xml, std::int64_t nowMs) const {
    if (!providers.empty() && providers.count(attribute(xml, "Provider Name")) == 0) return false;
    if (!eventIds.empty()) {
        const auto id = eventIdOf(xml);
        if (!id || eventIds.count(*id) == 0) return false;
    }
    if (maxAgeMs) {
        const auto at = systemTimeMs(attribute(xml, "SystemTime"));
        // An event without a readable time fails. With a limit of 60000 an event exactly 60
        // seconds old passes, and so does one dated in the future, its age being negative.
        if (!at || nowMs - *at > *maxAgeMs) return false;
    }
    return true;
}

std::optional<Filter> parseQuery(std::string_view xpath) {
    while (!xpath.empty() && xpath.front() == ' ') xpath.remove_prefix(1);
    if (!xpath.starts_with('*')) return std::nullopt;
    Filter filter;
    for (std::size_t at = 0; (at = xpath.find("@Name=", at)) != std::string_view::npos;) {
        at += 6;
        if (at >= xpath.size()) break;
        const char quote = xpath[at];
        const std::size_t end = xpath.find(quote, at + 1);
        // The character after '=' must be a quote, and the same one has to close the name;
        // otherwise the whole query is refused.
        if ((quote != '\'' && quote != '"') || end == std::string_view::npos) return std::nullopt;
        filter.providers.emplace(xpath.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    // Each id found joins the set wherever it stands, so "EventID=1 or EventID=2" accepts both;
    // the and/or between them is not read.
    for (std::size_t at = 0; (at = xpath.find("EventID=", at)) != std::string_view::npos;) {
        at += 8;
        std::uint32_t id = 0;
        const auto [end, error] = std::from_chars(xpath.data() + at, xpath.data() + xpath.size(), id);
        if (error != std::errc()) return std::nullopt;
        filter.eventIds.insert(id);
        at = static_cast<std::size_t>(end - xpath.data());
    }
    if (const std::size_t at = xpath.find("timediff(@SystemTime)"); at != std::string_view::npos) {
        // Only a plain "<=" after the timediff call is accepted; a query with another comparison
        // is refused rather than run without its age limit.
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

}  // namespace platform::evt::detail
