/*
 * Converts between day counts and calendar dates with integer arithmetic alone. Both directions
 * count years from 1 March, which puts the leap day last, and split time into 400-year eras of
 * 146097 days; floorDivide keeps the place within an era non-negative for early dates.
 */
#pragma once
// Days since 1970-01-01 to proleptic Gregorian dates and back, for the UTC
// texts the programs write (day keys, ISO times). Works before 1970 too.
#include <cstdint>

namespace torva::nexory {

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1..12
    unsigned day = 1;    // 1..31
};

// Floor division: -1 / 86400 gives -1, not 0.
constexpr std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) noexcept {
    const std::int64_t q = value / divisor;
    return (value % divisor != 0 && ((value < 0) != (divisor < 0))) ? q - 1 : q;
}

constexpr CivilDate civilFromDays(std::int64_t days) noexcept {
    // Moves day 0 from 1970-01-01 to 0000-03-01. Day 0 becomes 719468: era 4, day 135080 of it,
    // year 369, day of year 306, shifted month 10, hence 1 January 1970.
    days += 719468;
    const std::int64_t era = floorDivide(days, 146097);
    const std::int64_t dayOfEra = days - era * 146097;                                          // [0, 146096]
    // Takes out leap days before dividing: day 1460 is the 29 February ending year 3, and a bare
    // 1460 / 365 would give 4.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);  // [0, 365]
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;                                 // [0, 11], March first
    CivilDate date;
    date.day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    date.month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

constexpr std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) noexcept {
    // January and February belong to the year that began the previous March.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDivide(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace torva::nexory
