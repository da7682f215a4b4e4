#pragma once
// The last usage day the application may send: days before today that are
// complete on both sides.
#include <map>
#include <string>
#include <string_view>

namespace torva::nexory {

namespace detail {
std::string dayKeyCutOff(bool haveDays, std::string_view greatestDay, std::string_view current,
                         std::string_view floor, std::string_view agentDay);
}

// days: the day texts ("YYYY-MM-DD") held; current: today; floor: the lowest
// answer; agentDay: the agent's header day, possibly empty. The answer is the
// day before min(current, agentDay), lowered to the last day held when that is
// earlier, and never below floor.
template <typename Mapped>
std::string dayKey(const std::map<std::string, Mapped>& days, std::string_view current, std::string_view floor,
                   std::string_view agentDay) {
    return detail::dayKeyCutOff(!days.empty(), days.empty() ? std::string_view{} : std::string_view(days.rbegin()->first),
                                current, floor, agentDay);
}

}  // namespace torva::nexory
