#pragma once
// The usage/1 count text: one user's usage counts as small ASCII lines.
// The agent keeps it in its counts file and answers the usage count request
// with it; the desktop application parses it with the same rules. Reader and
// writer agree byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace usage {

inline constexpr std::size_t maxKeysPerDay = 128;
inline constexpr std::int64_t secondsPerDay = 86400;

// Day key of an instant: its UTC date, "YYYY-MM-DD".
std::string formatDay(std::int64_t secondsSince1970);

// Seconds since 1970 of 00:00 UTC of a day key; empty when the text is no
// day key (not exactly "YYYY-MM-DD", year before 2000, or no real date).
std::optional<std::int64_t> parseDayKey(std::string_view text);

// Field rules of the text; a field that breaks its rule spoils its line.
bool isUserKey(std::string_view text);    // 0..184 of A-Z a-z 0-9 '-'
bool isProductId(std::string_view text);  // 1..64, letter or digit first, then also . _ -
bool isVersion(std::string_view text);    // empty, or 2..6 parts of 1..8 digits joined by '.'
bool isFormat(std::string_view text);     // empty, au, vst3, vst2, clap or aax
bool isHostKey(std::string_view text);    // one of the sixteen host families
bool isCount(std::string_view text);      // 1..12 ASCII digits

// The largest count a line can carry; sums stop there.
inline constexpr std::int64_t largestCount = 999'999'999'999;

// What was counted: ordered by product id, then version, format, host key.
struct CountKey {
    std::string hostKey;
    std::string format;
    std::string version;
    std::string productId;

    bool operator==(const CountKey&) const = default;
    bool operator<(const CountKey& other) const;
};

// Count 1: times opened; count 2: seconds of use in the day (at most 86400);
// counts 3 to 8: further per-day counts, added up as they are.
using Counts = std::array<std::int64_t, 8>;

struct DayCounts {
    std::int64_t offline = 0;
    std::map<CountKey, Counts> counts;  // at most maxKeysPerDay keys

    bool operator==(const DayCounts&) const = default;
};

// Day key -> that day's counts, in byte order of the keys.
using DayMap = std::map<std::string, DayCounts>;

struct ParsedCounts {
    bool ok = false;
    std::string headerDay;  // the text is complete up to (not including) this day
    DayMap days;
};

// Reads a usage/1 text. Fails only for an empty text or a bad header; any
// malformed body line is dropped and the rest is still read.
ParsedCounts parseCounts(std::string_view text);

// Writes a usage/1 text of the days, headed by headerDay. Days are written in
// order while they fit under sizeLimit (the first non-empty one always); when
// a day is cut and it is earlier than headerDay, the header names that day.
std::string writeCounts(const DayMap& days, std::string_view headerDay, std::size_t sizeLimit);

}  // namespace usage
