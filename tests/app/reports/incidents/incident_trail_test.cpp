// The incident trail: which gestures it keeps, its two text forms, and the
// file of the previous run read back.
#include "app/reports/incidents/incident_trail.h"

#include <gtest/gtest.h>

namespace {

using namespace torva::nexory::incidents;

TEST(IncidentTrail, AppendRules) {
    Trail trail;
    EXPECT_FALSE(trailAppend(trail, "catalog", 0));
    EXPECT_FALSE(trailAppend(trail, "dance", 100));
    EXPECT_TRUE(trailAppend(trail, "catalog", 100));
    EXPECT_FALSE(trailAppend(trail, "catalog", 104));  // a repeat within 4 s
    // The distance is taken from the last gesture kept, at 100. Had the refused one at 104
    // counted, this one would be refused too.
    EXPECT_TRUE(trailAppend(trail, "catalog", 105));
    EXPECT_EQ(trail.size(), 2u);

    trail.clear();
    // The names alternate so that the repeat rule never applies. Eleven gestures at 100 to 110
    // meet the cap of ten, and the oldest goes.
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(trailAppend(trail, i % 2 ? "login" : "sync", 100 + i));
    ASSERT_EQ(trail.size(), 10u);
    EXPECT_EQ(trail.front().at, 101);
    EXPECT_TRUE(trailAppend(trail, "quit", 402));  // 301 s after the oldest left
    // The gesture at 102 is exactly 300 seconds old and stays.
    EXPECT_EQ(trail.front().at, 102);
    EXPECT_TRUE(trailAppend(trail, "quit", 50));  // the clock went back
    // An earlier time clears the whole trail before the new gesture goes in, so times within a
    // trail never fall.
    EXPECT_EQ(trail, (Trail{{50, "quit"}}));
}

TEST(IncidentTrail, TextForms) {
    const Trail trail{{1000, "launch"}, {1023, "open-product"}};
    EXPECT_EQ(trailText(trail, 0), "1000:launch,1023:open-product");
    // With a time other than 0, each item shows its age at that time: 1035 - 1000 = 35. Items
    // older than 300 seconds, or later than that time, are left out.
    EXPECT_EQ(trailText(trail, 1035), "35:launch,12:open-product");
    EXPECT_EQ(trailText(trail, 1300), "300:launch,277:open-product");
    EXPECT_EQ(trailText(trail, 1301), "278:open-product");
    EXPECT_EQ(trailText(trail, 1010), "10:launch");
    EXPECT_EQ(trailText({}, 0), "");
}

TEST(IncidentTrail, FileReadBack) {
    const std::int64_t now = 5000;
    EXPECT_EQ(parseTrail("1000:launch,1023:open-product", now), (Trail{{1000, "launch"}, {1023, "open-product"}}));
    std::string eleven;
    // The gestures are ten seconds apart, so their number is the only thing wrong with this text.
    for (int i = 0; i < 11; ++i) eleven += (i ? "," : "") + std::to_string(1000 + 10 * i) + ":sync";
    const std::string cases[] = {"", "05:launch", "1000:launch,999:sync", "6000:launch", "1000:dance",
                                 "1000launch", "0:launch", eleven, "1000:launch,"};
    // One bad item refuses the whole text; nothing is kept from the good ones before it.
    for (const auto& text : cases) EXPECT_FALSE(parseTrail(text, now)) << text;
    // Items are kept by the append rules.
    EXPECT_EQ(parseTrail("1000:sync,1002:sync,1400:login", now), (Trail{{1400, "login"}}));
}

TEST(IncidentTrail, ContextItems) {
    EXPECT_TRUE(contextItemsValid("35:launch,12:open-product,0:sync"));
    // The oldest gesture comes first, so ages may only fall from left to right.
    EXPECT_FALSE(contextItemsValid("12:launch,35:sync"));  // growing
    EXPECT_FALSE(contextItemsValid("301:launch"));
    EXPECT_FALSE(contextItemsValid("012:launch"));
    EXPECT_FALSE(contextItemsValid("1:dance"));
}

}  // namespace
