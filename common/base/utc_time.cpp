/*
 * Splits an instant into a UTC day and the second within it, then prints both.
 */
#include "common/base/utc_time.h"

#include <cstdio>

#include "common/base/civil_date.h"

namespace torva::nexory {

std::string isoUtcTime(std::int64_t secondsSince1970) {
    // The division has to round down: -1 is day -1, second 86399, where truncation would give day
    // 0, second -1.
    const std::int64_t days = floorDivide(secondsSince1970, 86400);
    const std::int64_t secondOfDay = secondsSince1970 - days * 86400;
    const CivilDate date = civilFromDays(days);
    char text[80];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(date.year),
                  static_cast<long long>(date.month), static_cast<long long>(date.day),
                  static_cast<long long>(secondOfDay / 3600), static_cast<long long>(secondOfDay / 60 % 60),
                  static_cast<long long>(secondOfDay % 60));
    return text;
}

}  // namespace torva::nexory
