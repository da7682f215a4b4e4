// New GUIDs in their registry text form.
#include <gtest/gtest.h>

#include <regex>

#include "platform/base/guids.h"

namespace {

TEST(Guids, RandomVersionFourInRegistryForm) {
    const auto a = platform::createGuid();
    const auto b = platform::createGuid();
    ASSERT_TRUE(a && b);
    const std::string text = platform::guidText(*a);
    // The 4 that opens the third group is the version; 8, 9, A or B opening the fourth marks the
    // variant.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\})")))
        << text;
    EXPECT_NE(text, platform::guidText(*b));
    // Distinct digits would reveal swapped bytes, and the leading 0 must be kept.
    platform::Guid fixed{0x0123ABCDu, 0x4567u, 0x89EFu, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    EXPECT_EQ(platform::guidText(fixed), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
}

}  // namespace
