/*
 * Checks how a command line and the relaunch marker decide what a start does. The line is split
 * into tokens, searched for a product link, and judged together with the marker's age to say
 * whether the window shows and which product is asked for. A second start and a start after an
 * update have readings of their own. Only the marker tests touch files, on a temporary machine.
 */
#include "app/core/start_mode.h"

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;

TEST(CommandTokens, BlanksSplitQuotesHold) {
    // Quotes around a whole token are removed, while quotes inside one stay and still keep its
    // blank from splitting it. An unclosed quote runs to the end of the line and keeps its mark.
    EXPECT_EQ(commandTokens("  a\t\"b c\"\r\nd\"e f\"g  "),
              (std::vector<juce::String>{"a", "b c", "d\"e f\"g"}));
    EXPECT_TRUE(commandTokens("").empty());
    EXPECT_EQ(commandTokens("\"unclosed quote"), (std::vector<juce::String>{"\"unclosed quote"}));
}

// "None" means no link was found, "refused" that one was found with an unusable id. The switch
// must match in case and as a whole token, whereas the scheme and host of a link match in any case
// and the id keeps its own.
TEST(ParseProductLink, Table) {
    struct Case {
        const char* line;
        ProductLinkKind kind;
        const char* id;
    };
    // Ids of 64 characters are the longest accepted; 65 are refused.
    const std::string longest(64, 'a');
    const std::string tooLong(65, 'a');
    const Case cases[] = {
        {"", ProductLinkKind::none, ""},
        {"--login", ProductLinkKind::none, ""},
        {"--product aurelia-verb", ProductLinkKind::product, "aurelia-verb"},
        {"--product \"a.b_c-d\"", ProductLinkKind::product, "a.b_c-d"},
        {"--product", ProductLinkKind::refused, ""},
        {"--product -x", ProductLinkKind::refused, ""},
        {"--product .x", ProductLinkKind::refused, ""},
        {"--product caf\xC3\xA9", ProductLinkKind::refused, ""},
        {"--product a/b", ProductLinkKind::refused, ""},
        {"--PRODUCT x", ProductLinkKind::none, ""},
        {"harbelle-nexory://product/Sonwick", ProductLinkKind::product, "Sonwick"},
        {"\"HARBELLE-NEXORY://Product/x9\"", ProductLinkKind::product, "x9"},
        {"harbelle-nexory://product/", ProductLinkKind::refused, ""},
        {"harbelle-nexory://product/a?b=1", ProductLinkKind::refused, ""},
        {"x--product y", ProductLinkKind::none, ""},
        // The first match ends the scan, whatever follows.
        {"--product bad! --product good", ProductLinkKind::refused, ""},
        {"harbelle-nexory://product/one --product two", ProductLinkKind::product, "one"},
        {"--login --product aurelia", ProductLinkKind::product, "aurelia"},
    };
    for (const Case& c : cases) {
        const auto link = parseProductLink(juce::String::fromUTF8(c.line));
        EXPECT_EQ(link.kind, c.kind) << c.line;
        EXPECT_EQ(link.productId, juce::String(c.id)) << c.line;
    }
    EXPECT_EQ(parseProductLink(juce::String("--product ") + longest).kind, ProductLinkKind::product);
    EXPECT_EQ(parseProductLink(juce::String("--product ") + tooLong).kind, ProductLinkKind::refused);
}

// A marker hides the window from age 0 to 899 and no longer at 900 or below zero. A product link
// outweighs --login, but not a fresh marker.
TEST(StartMode, SwitchesLinksAndTheRelaunchMarker) {
    struct Case {
        const char* line;
        std::optional<std::int64_t> markerAge;
        bool visible;
        const char* product;
    };
    const Case cases[] = {
        {"", std::nullopt, true, ""},
        {"--login", std::nullopt, false, ""},
        {"x--loginy", std::nullopt, false, ""},  // a "contains" test
        {"--login --product aurelia", std::nullopt, true, "aurelia"},
        {"--product aurelia", 10, false, "aurelia"},  // hidden, the product still asked
        {"", 0, false, ""},
        {"", 899, false, ""},
        {"", 900, true, ""},
        {"", -5, true, ""},  // a marker dated in the future
        {"--product bad!", std::nullopt, true, ""},
    };
    for (const Case& c : cases) {
        const auto mode = startModeOf(c.line, c.markerAge);
        // The -1 only labels a case without a marker in the failure text.
        EXPECT_EQ(mode.startVisible, c.visible) << c.line << " " << c.markerAge.value_or(-1);
        EXPECT_EQ(mode.requestedProduct, juce::String(c.product)) << c.line;
    }
}

TEST(SecondStart, WhatTheRunningProgramDoes) {
    EXPECT_TRUE(secondStartOf("").show);
    EXPECT_FALSE(secondStartOf("--login").show);
    // On a first start the same refused link still leaves the window visible, as the table above
    // shows.
    EXPECT_FALSE(secondStartOf("--product bad!").show) << "a refused link does nothing";
    const auto product = secondStartOf("--login --product aurelia");
    EXPECT_TRUE(product.show);
    EXPECT_EQ(product.product, "aurelia");
}

TEST(AfterUpdate, TheProcessToWaitFor) {
    EXPECT_EQ(afterUpdateProcess("--after-update=4242 --login"), 4242u);
    EXPECT_FALSE(afterUpdateProcess("--after-update="));
    EXPECT_FALSE(afterUpdateProcess("--after-update=0"));
    // Reading stops at the first character that is not a digit.
    EXPECT_EQ(afterUpdateProcess("--after-update=12ab --login"), 12u);
    // At most nine digits are taken, so the tenth is dropped and the number fits in 32 bits.
    EXPECT_EQ(afterUpdateProcess("--after-update=1234567890"), 123456789u);
    EXPECT_FALSE(afterUpdateProcess("--login"));
}

class RelaunchMarkerTest : public ts::MachineTest {
protected:
    ts::ScopedAccount alice{"alice"};
    const std::string marker = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\relaunch-hidden";
};

TEST_F(RelaunchMarkerTest, ItsAgeIsReadAndItGoesAtEveryStart) {
    EXPECT_FALSE(takeRelaunchMarker(1000));
    ts::writeHostFile(machine.host(marker), "1");
    // The age comes from the file's last write time, so the test sets it: 1700000120 - 1700000000
    // gives 120 seconds.
    ASSERT_EQ(platform::setLastWriteTime(marker, platform::fileTimeFromUnix(1700000000)), platform::winerr::success);
    EXPECT_EQ(takeRelaunchMarker(1700000120), 120);
    // Taking the marker removes it, so it can hide one start and not the ones after.
    EXPECT_FALSE(std::filesystem::exists(machine.host(marker)));

    // A folder in its place is no marker, and goes as well.
    std::filesystem::create_directories(machine.host(marker));
    EXPECT_FALSE(takeRelaunchMarker(1700000120));
    EXPECT_FALSE(std::filesystem::exists(machine.host(marker)));
}

}  // namespace
