/*
 * Date arithmetic on the first ten bytes of a text, and the removal of a duration from a log line.
 * startsWithDate guards the rest: dayNumber reads digits only after it has agreed, and daysBetween
 * subtracts two day numbers.
 */
#include "app/diagnostic/readers/log_scans.h"

namespace torva::nexory::diagnostic {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSeparator(char c) { return c == '-' || c == '_'; }

// Does no checks: the bytes must exist and be digits.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value * 10 + (text[at + i] - '0');
    return value;
}

// Division rounding towards minus infinity: years before 1 count too.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

bool startsWithDate(std::string_view text) {
    if (text.size() < 10) return false;
    for (const std::size_t at : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!isDigit(text[at])) return false;
    return isSeparator(text[4]) && isSeparator(text[7]);
}

std::optional<std::int32_t> dayNumber(std::string_view text) {
    if (!startsWithDate(text)) return std::nullopt;
    std::int64_t year = digitsAt(text, 0, 4);
    std::int64_t month = digitsAt(text, 5, 2);
    const std::int64_t day = digitsAt(text, 8, 2);
    // The day is not checked against its month, so "2024-02-31" counts as 2 March.
    if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    if (month <= 2) {  // March first: the leap day ends the year
        year -= 1;
        month += 12;
    }
    // The month term gives the days before the month in a year starting in March: 0 for March, 31
    // for April, 337 for February as month 14. From 2024-02-28 to 2024-03-01 the difference is 2,
    // the leap day included.
    const std::int64_t value = day + floorDiv(153 * month - 457, 5) + 365 * year + floorDiv(year, 4) -
                               floorDiv(year, 100) + floorDiv(year, 400) - 1;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> daysBetween(std::string_view first, std::string_view second) {
    const auto a = dayNumber(first);
    const auto b = dayNumber(second);
    if (!a || !b) return std::nullopt;
    return *b - *a;
}

std::int64_t takeMs(std::string& line) {
    if (line.size() < 4) return -1;
    const std::size_t at = line.find(" ms=");
    if (at == std::string::npos) return -1;
    std::size_t end = at + 4;
    while (end < line.size() && isDigit(line[end])) ++end;
    const std::size_t digits = end - at - 4;
    // Nine digits at most, so stoll cannot overflow.
    if (digits == 0 || digits > 9) return -1;
    if (end < line.size() && line[end] != ' ') return -1;
    const std::int64_t value = std::stoll(line.substr(at + 4, digits));
    // The space before "ms=" goes too: "save ms=12 ok" becomes "save ok".
    line.erase(at, 4 + digits);
    return value;
}

}  // namespace torva::nexory::diagnostic
