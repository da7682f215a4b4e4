#include "common/base/json_numbers.h"

#include <cmath>

namespace torva::nexory::json {

std::optional<std::int64_t> wholeNumber(const juce::var& value) {
    if (value.isInt() || value.isInt64()) return static_cast<std::int64_t>(static_cast<juce::int64>(value));
    if (!value.isDouble()) return std::nullopt;
    const double number = static_cast<double>(value);
    // -2^63 is a 64-bit integer, 2^63 is not: both are exact doubles.
    if (!std::isfinite(number) || number < -0x1p63 || number >= 0x1p63) return std::nullopt;
    return static_cast<std::int64_t>(number);
}

}  // namespace torva::nexory::json
