/*
 * Works out the cut-off day by comparing day texts directly, which is right because "YYYY-MM-DD"
 * sorts in date order.
 */
#include "app/core/usage_day.h"

#include <algorithm>

#include "common/usage/usage_counts.h"

namespace torva::nexory::detail {

std::string dayKeyCutOff(bool haveDays, std::string_view greatestDay, std::string_view current,
                         std::string_view floor, std::string_view agentDay) {
    // With no days held and no agent day there is nothing to reckon from.
    if (!haveDays && agentDay.empty()) return std::string(floor);
    std::string_view c = current;
    if (!agentDay.empty() && agentDay <= c) c = agentDay;
    const auto start = usage::parseDayKey(c);
    if (!start) return std::string(floor);
    // With today the 10th and the agent at the 9th this gives the 8th; if the last day held is the
    // 5th, the next line lowers it to the 5th.
    std::string q = usage::formatDay(*start - usage::secondsPerDay);
    if (haveDays && greatestDay < q) q = std::string(greatestDay);
    return std::string(std::max(std::string_view(q), floor));
}

}  // namespace torva::nexory::detail
