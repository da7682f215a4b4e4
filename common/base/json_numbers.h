#pragma once
// Whole numbers out of parsed JSON values without undefined behaviour: the
// framework converts a double to an integer by a plain cast, which for a
// value past 64 bits (1e300 in a user's file) is undefined.
#include <cstdint>
#include <optional>

#include <juce_core/juce_core.h>

namespace torva::nexory::json {

// An int or int64 as it is; a double only when it is finite and inside the
// 64-bit range, its fraction dropped; anything else nothing. A stored number
// past 64 bits is so refused, as the strict reader refuses such an integer.
std::optional<std::int64_t> wholeNumber(const juce::var& value);

}  // namespace torva::nexory::json
