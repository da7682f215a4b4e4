/*
 * Checks how version texts become lists of numbers and how two versions are ordered. Parsing drops
 * a "+" suffix but refuses a "-" suffix, and a text that does not parse makes its pair
 * incomparable.
 */
#include "common/base/version_text.h"

#include <gtest/gtest.h>

namespace {

using namespace torva::nexory::plugins;

TEST(VersionTextTest, ParsingRules) {
    EXPECT_EQ(parseVersionNumbers("1.2.3"), (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(parseVersionNumbers("2.0+build7.x"), (std::vector<std::uint32_t>{2, 0}));
    EXPECT_EQ(parseVersionNumbers("1.2.3.4.5.6"), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(parseVersionNumbers("99999999"), (std::vector<std::uint32_t>{99999999}));
    // The limits sit just past the accepted cases above: seven numbers where six pass, nine digits
    // where eight pass.
    for (const char* bad : {"", "+1", "1..2", ".1", "1.", "1.2.3.4.5.6.7", "123456789", "1.2.3-beta", "v1", "1 .2"})
        EXPECT_FALSE(parseVersionNumbers(bad).has_value()) << bad;
}

TEST(VersionTextTest, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        int order;
        bool comparable;
    };
    const std::vector<Case> cases = {
        {"1.2", "1.2.0", 0, true},      {"1.10", "1.9", 1, true},   {"2.0+build7", "2.0", 0, true},
        {"1.5", "2.0", -1, true},       {"1.2.3-beta", "1.2.3", 0, false}, {"2.0", "2.0-beta", 0, false},
        {"3", "2.99.99", 1, true},
    };
    for (const auto& c : cases) {
        const auto result = compareVersionTexts(c.a, c.b);
        EXPECT_EQ(result.comparable, c.comparable) << c.a << " " << c.b;
        // For an incomparable pair the order has no meaning, so it is left unchecked.
        if (c.comparable) {
            EXPECT_EQ(result.order, c.order) << c.a << " " << c.b;
        }
    }
    // Padding belongs to compareVersionTexts, which finds 1.2 equal to 1.2.0.
    EXPECT_EQ(compareVersions({1, 2}, {1, 2, 0}), -1);  // unpadded lists: the prefix is smaller
}

}  // namespace
