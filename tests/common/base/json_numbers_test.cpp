// Whole numbers of parsed JSON values: integers as they are, doubles inside
// 64 bits without their fraction, the rest refused.
#include "common/base/json_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

using torva::nexory::json::wholeNumber;

// Fractions are cut toward zero, so -2.9 gives -2 and not -3. Text and booleans are refused rather
// than converted, though "12" looks like a number.
TEST(JsonNumbers, WholeNumbersWithinSixtyFourBits) {
    const std::int64_t top = std::numeric_limits<std::int64_t>::max();
    // The double edges are uneven: -2^63 is exactly this minimum and passes, while 2^63 is one
    // past the maximum. Converted to double, the maximum rounds up to 2^63, so a plain "<=" would
    // let it in.
    const std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    const struct {
        juce::var value;
        std::optional<std::int64_t> whole;
    } cases[] = {
        {7, 7},
        {juce::var(static_cast<juce::int64>(top)), top},
        {juce::var(static_cast<juce::int64>(bottom)), bottom},
        {2.9, 2},
        {-2.9, -2},
        {-0x1p63, bottom},
        {0x1p63, std::nullopt},
        {1e300, std::nullopt},
        {-1e300, std::nullopt},
        {std::nan(""), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {"12", std::nullopt},
        {true, std::nullopt},
        {juce::var(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(wholeNumber(c.value), c.whole) << c.value.toString();
}

}  // namespace
