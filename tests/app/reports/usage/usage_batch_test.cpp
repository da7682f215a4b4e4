// The day batch text: header rules, day selection (14 at most, one counting
// source, closed days of the last 30), the 64 KiB cap, the inventory's
// cleaning and the major.minor cut of unpublished versions.
#include "app/reports/usage/usage_batch.h"

#include <gtest/gtest.h>

#include "common/usage/usage_counts.h"

namespace {

using namespace torva::nexory::usage;

// Builds batches from one valid header and hand-made days, then checks the text batchJson returns
// and the day names it reports through its optional list. An empty result means nothing may be
// sent, either because the header breaks a rule or because no day qualifies. The last tests cover
// the cutting of versions and the inventory filter, which also shape that text. Every time is
// counted back from this fixed noon, so results do not depend on the clock.
constexpr std::int64_t march20noon = 1774008000;  // 2026-03-20T12:00:00Z

// A header that passes every rule, so a test that alters one field is refused for that field
// alone. The counting source is left at its default and the inventory empty.
BatchHeader header() {
    BatchHeader h;
    h.usageId = "0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d";
    h.batchId = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";
    h.sentAt = march20noon;
    h.version = "1.0.64";
    h.agentVersion = "1.0.64";
    h.profile = "production";
    h.os = "windows";
    h.osVersion = "10.0.22631";
    h.arch = "x86_64";
    h.language = "fr";
    return h;
}

// Steps back whole days of 86400 seconds from noon: 0 is the day of sending, 1 the last closed
// day, and 2 gives 2026-03-18.
std::string dayBefore(int n) { return ::usage::formatDay(march20noon - n * 86400); }

Day used(std::int64_t launches = 1) {
    Day d;
    d.launches = launches;
    return d;
}

TEST(UsageBatch, RefusesAHeaderOutsideItsRules) {
    const Days days{{dayBefore(1), used()}};
    // The unspoiled header must pass first, or the refusals below would prove nothing.
    ASSERT_TRUE(batchJson(header(), days, nullptr, 1));
    struct Case {
        const char* what;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*spoil)(BatchHeader&);
    };
    const Case cases[] = {
        {"upper-case usage id", [](BatchHeader& h) { h.usageId = "0B7E8A2C-5D1F-4A3B-9C2D-1E2F3A4B5C6D"; }},
        {"variant digit c", [](BatchHeader& h) { h.usageId = "0b7e8a2c-5d1f-4a3b-cc2d-1e2f3a4b5c6d"; }},
        {"version 1 batch id", [](BatchHeader& h) { h.batchId = "1c2d3e4f-5a6b-1c7d-8e9f-0a1b2c3d4e5f"; }},
        {"sent before 2023-11-14", [](BatchHeader& h) { h.sentAt = 1699999999; }},
        {"sent after 2100", [](BatchHeader& h) { h.sentAt = 4102444801; }},
        {"two-part version", [](BatchHeader& h) { h.version = "1.0"; }},
        {"agent version with a leading zero", [](BatchHeader& h) { h.agentVersion = "1.00.64"; }},
        {"four-part system version", [](BatchHeader& h) { h.osVersion = "10.0.22631.1"; }},
        {"profile", [](BatchHeader& h) { h.profile = "test"; }},
        {"counting", [](BatchHeader& h) { h.counting = "both"; }},
        {"os", [](BatchHeader& h) { h.os = "linux"; }},
        {"empty arch", [](BatchHeader& h) { h.arch = ""; }},
        {"x64 not named as sent", [](BatchHeader& h) { h.arch = "x64"; }},
        {"language", [](BatchHeader& h) { h.language = "pt"; }},
    };
    for (const auto& c : cases) {
        // A fresh header for each case, so spoiled fields do not add up.
        BatchHeader h = header();
        c.spoil(h);
        // A refused batch must leave the caller's list as it was, not emptied or partly filled;
        // the placeholder shows any write.
        std::vector<std::string> chosen{"untouched"};
        EXPECT_FALSE(batchJson(h, days, &chosen, 1)) << c.what;
        EXPECT_EQ(chosen, std::vector<std::string>{"untouched"}) << c.what;
    }
    BatchHeader six = header();
    six.osVersion = "10.0.226310";  // six digits in the third part are the system's form
    EXPECT_TRUE(batchJson(six, days, nullptr, 1));
}

TEST(UsageBatch, WritesTheHeaderAndClosedDaysInOrder) {
    BatchHeader h = header();
    h.inventory = {{"alpha", "2.0.1", "vst3", "user", false}};
    const Days days{{dayBefore(2), used(1)}, {dayBefore(1), used(2)}, {dayBefore(0), used(9)}};
    std::vector<std::string> chosen;
    // The last argument comes out as "v", hence the 2 at the head of the expected text.
    const auto text = batchJson(h, days, &chosen, 2);
    ASSERT_TRUE(text);
    EXPECT_EQ(chosen, (std::vector<std::string>{dayBefore(2), dayBefore(1)}));  // today is never carried
    const std::string expectedHead =
        R"({"v":2,"usageId":"0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d","batchId":"1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f",)"
        R"("sentAt":"2026-03-20T12:00:00Z","nexory":{"version":"1.0.64","agentVersion":"1.0.64","profile":"production","counting":"log"},)"
        R"("machine":{"os":"windows","osVersion":"10.0.22631","arch":"x86_64","language":"fr"},)"
        R"("inventory":{"plugins":[{"product":"alpha","version":"2.0.1","format":"vst3","scope":"user"}]},"days":[{"day":"2026-03-18")";
    // Only the text up to the first day's name is compared byte for byte. The checks below cover
    // the rest: the closing brackets, no spaces, and valid JSON.
    EXPECT_EQ(text->substr(0, expectedHead.size()), expectedHead);
    EXPECT_EQ(text->substr(text->size() - 2), "]}");
    EXPECT_EQ(text->find(' '), std::string::npos);
    EXPECT_TRUE(juce::JSON::parse(juce::String(*text)).isObject());
}

TEST(UsageBatch, FifteenDaysGiveTheFourteenEarliest) {
    Days days;
    // Days are added newest first, yet the chosen ones come back earliest first. With 15 down to 1
    // days back on offer, 15 to 2 are taken and yesterday waits.
    for (int i = 1; i <= 15; ++i) days[dayBefore(i)] = used();
    std::vector<std::string> chosen;
    ASSERT_TRUE(batchJson(header(), days, &chosen, 1));
    ASSERT_EQ(chosen.size(), 14u);
    EXPECT_EQ(chosen.front(), dayBefore(15));
    EXPECT_EQ(chosen.back(), dayBefore(2));
}

TEST(UsageBatch, OnlyClosedDaysOfTheLastThirtyAndOneCountingSource) {
    Days days;
    days[dayBefore(31)] = used();  // starts more than 30 days before the day of sending
    // The header is the same as in the other tests, so "agent" in the text below comes from the
    // days and not from the header's default. The days 5 and 2 back match it. The two days between
    // them are passed over without ending the selection.
    Day agent = used();
    agent.fromAgent = true;
    days[dayBefore(5)] = agent;
    days[dayBefore(4)] = used();   // counted by the log: waits for another batch
    Day both = used();
    both.fromAgent = both.fromLog = true;
    days[dayBefore(3)] = both;     // the log counted it too: "log"
    days[dayBefore(2)] = agent;
    std::vector<std::string> chosen;
    const auto text = batchJson(header(), days, &chosen, 1);
    ASSERT_TRUE(text);
    EXPECT_EQ(chosen, (std::vector<std::string>{dayBefore(5), dayBefore(2)}));
    EXPECT_NE(text->find(R"("counting":"agent")"), std::string::npos);
    // Today is not closed and day 31 is too old, so no day is left and there is no batch at all,
    // rather than one with an empty list.
    EXPECT_FALSE(batchJson(header(), Days{{dayBefore(0), used()}, {dayBefore(31), used()}}, &chosen, 1));
}

TEST(UsageBatch, StopsBeforeTheDayThatWouldPassSixtyFourKibibytes) {
    // Days of 128 plug-in entries each, about 14 KB of text apiece.
    Days days;
    for (int d = 1; d <= 6; ++d) {
        // Each entry takes more than 100 bytes of text, so six days need at least 6 × 128 × 100 =
        // 76,800 bytes, above the cap of 65,536.
        Day day = used();
        for (int i = 0; i < 128; ++i)
            day.plugins[{"product-with-a-long-name-" + std::to_string(i), "1.2.3.4.5.6", "vst3", "fender-studio-pro"}] = {1, 60};
        days[dayBefore(d)] = day;
    }
    std::vector<std::string> chosen;
    const auto text = batchJson(header(), days, &chosen, 1);
    ASSERT_TRUE(text);
    EXPECT_LE(text->size(), maxBatchBytes);
    // The bounds are loose on purpose of the cap alone: more than one day fits, not all six do,
    // and the exact number may move with the text's format.
    EXPECT_GE(chosen.size(), 2u);
    EXPECT_LT(chosen.size(), 6u);
    EXPECT_EQ(chosen.front(), dayBefore(6));  // the earliest go first; the rest wait
}

TEST(UsageBatch, UnpublishedVersionsAreCutToMajorMinorInTheInventoryAndTheDays) {
    BatchHeader h = header();
    // The last field marks alpha as unpublished. The mark also reaches alpha's entries in the
    // days, including 3.1.2, which the inventory does not list.
    h.inventory = {{"alpha", "3.1.7", "vst3", "system", true}, {"beta", "2.0.1", "clap", "user", false}};
    Day day = used();
    day.plugins[{"alpha", "3.1.7", "vst3", "reaper"}] = {1, 60};
    day.plugins[{"alpha", "3.1.2", "vst3", "reaper"}] = {2, 120};
    day.plugins[{"beta", "2.0.1", "clap", "reaper"}] = {1, 60};
    const auto text = batchJson(h, Days{{dayBefore(1), day}}, nullptr, 1);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find(R"({"product":"alpha","version":"3.1","format":"vst3","scope":"system"})"), std::string::npos);
    // Cutting makes 3.1.7 and 3.1.2 the same key, so their counts are added: 1 + 2 opens, and 60 +
    // 120 seconds written as 3 minutes.
    EXPECT_NE(text->find(R"({"product":"alpha","version":"3.1","format":"vst3","host":"reaper","opens":3,"minutes":3})"),
              std::string::npos);
    EXPECT_EQ(text->find("3.1.7"), std::string::npos);
    EXPECT_NE(text->find(R"("version":"2.0.1")"), std::string::npos);

    // Everything from the second dot on is dropped. A text without a second dot comes back
    // unchanged, even "3.".
    EXPECT_EQ(majorMinor("3.1.7"), "3.1");
    EXPECT_EQ(majorMinor("3.1"), "3.1");
    EXPECT_EQ(majorMinor("3."), "3.");
    EXPECT_EQ(majorMinor("3"), "3");
}

TEST(UsageBatch, InventoryKeepsSixtyFourCleanDistinctEntries) {
    std::vector<InventoryEntry> list = {
        {"alpha", "1.0.0", "", "system", false},       // no format
        {"alpha", "1", "vst3", "system", false},       // one-part version
        {"-alpha", "1.0.0", "vst3", "system", false},  // product starts with a sign
        {"alpha", "1.0.0", "vst3", "everyone", false},
        {"alpha", "1.0.0", "vst3", "system", false},
        {"alpha", "1.0.0", "vst3", "system", false},   // the same again
    };
    // With the one alpha entry that survives, 71 valid entries compete for 64 places.
    for (int i = 0; i < 70; ++i) list.push_back({"p" + std::to_string(i), "1.0.0", "aax", "user", false});
    const auto kept = inventoryForBatch(list);
    ASSERT_EQ(kept.size(), 64u);
    EXPECT_EQ(kept[0].product, "alpha");
    EXPECT_EQ(kept[1].product, "p0");
    // Refused and repeated entries take no place, and list order is kept: alpha, then p0 to p62,
    // makes 64.
    EXPECT_EQ(kept.back().product, "p62");
}

}  // namespace
