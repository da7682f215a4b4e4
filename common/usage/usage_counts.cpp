#include "common/usage/usage_counts.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <tuple>
#include <vector>

#include "common/base/civil_date.h"

namespace usage {
namespace {

constexpr std::string_view headerPrefix = "usage/1 ";

bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isAlnum(char c) noexcept { return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) noexcept {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Counts stay within what a line can carry: a sum past 12 digits would be
// written and then dropped whole by the next read.
std::int64_t countAdd(std::int64_t a, std::int64_t b) noexcept { return std::min(saturatingAdd(a, b), largestCount); }
std::int64_t writtenCount(std::int64_t c) noexcept { return std::clamp<std::int64_t>(c, 0, largestCount); }

std::int64_t countValue(std::string_view text) noexcept {
    std::int64_t value = 0;
    for (char c : text) value = value * 10 + (c - '0');  // at most 12 digits: no overflow
    return value;
}

// Every space ends a token; a single space at the very end gives no further token.
std::vector<std::string_view> splitTokens(std::string_view line) {
    std::vector<std::string_view> tokens;
    std::size_t start = 0;
    while (start < line.size()) {
        const std::size_t space = line.find(' ', start);
        if (space == std::string_view::npos) {
            tokens.push_back(line.substr(start));
            return tokens;
        }
        tokens.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return tokens;
}

std::string_view noneWhenDash(std::string_view token) { return token == "-" ? std::string_view{} : token; }
std::string_view dashWhenEmpty(std::string_view text) { return text.empty() ? std::string_view("-") : text; }

// Merges one key's counts into a day: added up, count 2 capped at a full day.
bool mergeCounts(DayCounts& day, const CountKey& key, const Counts& add) {
    auto found = day.counts.find(key);
    if (found == day.counts.end()) {
        if (day.counts.size() >= maxKeysPerDay) return false;
        found = day.counts.emplace(key, Counts{}).first;
    }
    Counts& counts = found->second;
    for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = countAdd(counts[i], add[i]);
    counts[1] = std::min(counts[1], secondsPerDay);
    return true;
}

void readOfflineLine(const std::vector<std::string_view>& tokens, DayMap& days) {
    if (!parseDayKey(tokens[1]) || !isCount(tokens[2])) return;
    DayCounts& day = days[std::string(tokens[1])];
    day.offline = countAdd(day.offline, countValue(tokens[2]));
}

void readProductLine(const std::vector<std::string_view>& tokens, DayMap& days) {
    const std::string_view version = noneWhenDash(tokens[3]);
    const std::string_view format = noneWhenDash(tokens[4]);
    if (!parseDayKey(tokens[1]) || !isProductId(tokens[2]) || !isVersion(version) || !isFormat(format) ||
        !isHostKey(tokens[5]))
        return;
    Counts counts{};
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (!isCount(tokens[6 + i])) return;
        counts[i] = countValue(tokens[6 + i]);
    }
    CountKey key{std::string(tokens[5]), std::string(format), std::string(version), std::string(tokens[2])};
    mergeCounts(days[std::string(tokens[1])], key, counts);
}

bool writableKey(const CountKey& key) {
    return isProductId(key.productId) && isVersion(key.version) && isFormat(key.format) && isHostKey(key.hostKey);
}

// Wide enough that eight 64-bit counts cannot overflow their sum.
__extension__ typedef __int128 WideSum;

bool addsUpToZero(const Counts& counts) {
    WideSum sum = 0;
    for (std::int64_t c : counts) sum += c;
    return sum == 0;
}

std::string dayBlock(const std::string& dayKey, const DayCounts& day) {
    std::string block;
    if (day.offline > 0) block += "o " + dayKey + " " + std::to_string(writtenCount(day.offline)) + "\n";
    for (const auto& [key, counts] : day.counts) {
        if (!writableKey(key) || addsUpToZero(counts)) continue;
        block += "p ";
        block += dayKey;
        block += ' ';
        block += key.productId;
        block += ' ';
        block += dashWhenEmpty(key.version);
        block += ' ';
        block += dashWhenEmpty(key.format);
        block += ' ';
        block += key.hostKey;
        for (std::int64_t c : counts) {
            block += ' ';
            block += std::to_string(writtenCount(c));
        }
        block += '\n';
    }
    return block;
}

}  // namespace

std::string formatDay(std::int64_t secondsSince1970) {
    const auto date = torva::nexory::civilFromDays(torva::nexory::floorDivide(secondsSince1970, secondsPerDay));
    char text[48];
    std::snprintf(text, sizeof text, "%04lld-%02u-%02u", static_cast<long long>(date.year), date.month, date.day);
    return text;
}

std::optional<std::int64_t> parseDayKey(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(text[i])) return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t count) {
        unsigned value = 0;
        for (std::size_t i = from; i < from + count; ++i) value = value * 10 + static_cast<unsigned>(text[i] - '0');
        return value;
    };
    const unsigned year = number(0, 4);
    const unsigned month = number(5, 2);
    const unsigned day = number(8, 2);
    if (year < 2000 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    const std::int64_t seconds = torva::nexory::daysFromCivil(year, month, day) * secondsPerDay;
    // A date that does not exist (30 February) comes back as another day.
    if (formatDay(seconds) != text) return std::nullopt;
    return seconds;
}

bool isUserKey(std::string_view text) {
    return text.size() <= 184 && std::all_of(text.begin(), text.end(), [](char c) { return isAlnum(c) || c == '-'; });
}

bool isProductId(std::string_view text) {
    if (text.empty() || text.size() > 64 || !isAlnum(text[0])) return false;
    return std::all_of(text.begin() + 1, text.end(),
                       [](char c) { return isAlnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool isVersion(std::string_view text) {
    if (text.empty()) return true;
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.size() > 8 || !std::all_of(part.begin(), part.end(), isDigit)) return false;
        ++parts;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts >= 2 && parts <= 6;
}

bool isFormat(std::string_view text) {
    return text.empty() || text == "au" || text == "vst3" || text == "vst2" || text == "clap" || text == "aax";
}

bool isHostKey(std::string_view text) {
    static constexpr std::string_view hosts[] = {
        "ableton-live", "logic-pro", "garageband", "steinberg", "studio-one", "fender-studio-pro",
        "bitwig",       "reaper",    "fl-studio",  "pro-tools", "luna",       "digital-performer",
        "reason",       "scanner",   "other",      "unknown"};
    return std::find(std::begin(hosts), std::end(hosts), text) != std::end(hosts);
}

bool isCount(std::string_view text) {
    return !text.empty() && text.size() <= 12 && std::all_of(text.begin(), text.end(), isDigit);
}

bool CountKey::operator<(const CountKey& other) const {
    return std::tie(productId, version, format, hostKey) <
           std::tie(other.productId, other.version, other.format, other.hostKey);
}

ParsedCounts parseCounts(std::string_view text) {
    ParsedCounts result;
    if (text.empty()) return result;
    std::size_t lineEnd = text.find('\n');
    const std::string_view header = text.substr(0, lineEnd);
    if (header.substr(0, headerPrefix.size()) != headerPrefix) return result;
    const std::string_view headerDay = header.substr(std::min(headerPrefix.size(), header.size()));
    if (!parseDayKey(headerDay)) return result;
    result.headerDay = std::string(headerDay);

    while (lineEnd != std::string_view::npos && lineEnd + 1 < text.size()) {
        const std::size_t start = lineEnd + 1;
        lineEnd = text.find('\n', start);
        const std::string_view line =
            text.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        const auto tokens = splitTokens(line);
        if (tokens.size() == 3 && tokens[0] == "o")
            readOfflineLine(tokens, result.days);
        else if (tokens.size() == 14 && tokens[0] == "p")
            readProductLine(tokens, result.days);
    }
    result.ok = true;
    return result;
}

std::string writeCounts(const DayMap& days, std::string_view headerDay, std::size_t sizeLimit) {
    std::string output(headerPrefix);
    output += headerDay;
    output += '\n';
    bool wroteBlock = false;
    for (const auto& [dayKey, day] : days) {
        if (!parseDayKey(dayKey)) continue;
        const std::string block = dayBlock(dayKey, day);
        if (block.empty()) continue;
        if (wroteBlock && output.size() + block.size() > sizeLimit) {
            if (std::string_view(dayKey) < headerDay)
                output.replace(headerPrefix.size(), headerDay.size(), dayKey);
            return output;
        }
        output += block;
        wroteBlock = true;
    }
    return output;
}

}  // namespace usage
