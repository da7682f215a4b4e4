#pragma once
// The answer of one legacy step: a fixed result word and a detail (empty,
// or the stamp of the store entry that was used).
#include <string>
#include <string_view>

namespace torva::nexory::legacywin {

namespace word {
inline constexpr std::string_view done = "done";
inline constexpr std::string_view absent = "absent";
inline constexpr std::string_view unknown = "unknown";
inline constexpr std::string_view foreign = "foreign";
inline constexpr std::string_view busy = "busy";
inline constexpr std::string_view occupied = "occupied";
inline constexpr std::string_view expired = "expired";
inline constexpr std::string_view denied = "denied";
inline constexpr std::string_view failed = "failed";
}  // namespace word

struct LegacyStepResult {
    std::string_view word = word::failed;
    std::string detail;
};

}  // namespace torva::nexory::legacywin
