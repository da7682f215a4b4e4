// The day record: counting rules, their clamps and vocabularies, the
// 128-entry cap, the stored form and the exact batch text of a day.
#include "app/reports/usage/usage_day_record.h"

#include <gtest/gtest.h>

#include "common/usage/usage_counts.h"

namespace {

using namespace torva::nexory::usage;

// An exact multiple of 86400, so one second less is 23:59:59 of the day before.
constexpr std::int64_t march7 = 1772841600;  // 2026-03-07T00:00:00Z

PluginKey key(int n, const std::string& host = "reaper") { return {"prod" + std::to_string(n), "1.2.3", "vst3", host}; }

TEST(UsageDayTable, EventsEitherSideOfMidnightLandInTwoDays) {
    ASSERT_EQ(::usage::formatDay(march7), "2026-03-07");
    DayTable table;
    table.screen("home", march7 - 1);
    table.screen("home", march7);
    table.minute(march7 - 1, true);
    table.minute(march7, false);
    // Taking the days also empties the table, as the last check confirms, so a caller that drops
    // the result loses the counts.
    const Days days = table.take();
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days.at("2026-03-06").screens.at("home"), 1);
    EXPECT_EQ(days.at("2026-03-06").secondsVisible, 60);
    EXPECT_EQ(days.at("2026-03-07").screens.at("home"), 1);
    EXPECT_EQ(days.at("2026-03-07").secondsRunning, 60);
    EXPECT_EQ(days.at("2026-03-07").secondsVisible, 0);
    EXPECT_TRUE(table.empty());
}

TEST(UsageDayTable, ActionsTakeOnlyTheirVocabularyAndClampTheirDuration) {
    DayTable table;
    // A negative duration counts as zero and a long one as one day at most: 0 + 86400000 is the
    // total checked below, where -5 let through would give 86399995. Both calls still raise the
    // count.
    table.action("install", "ok", -5, march7);
    table.action("install", "ok", 100000000, march7);
    table.action("help-send", "cancelled", 250, march7);
    table.action("install", "OK", 10, march7);      // outcome outside the three
    table.action("reinstall", "ok", 10, march7);    // action outside the table
    table.screen("settings", march7);               // screen outside the table
    const Day day = table.take().at("2026-03-07");
    ASSERT_EQ(day.actions.size(), 2u);
    const auto install = day.actions.at({"install", "ok"});
    EXPECT_EQ(install.count, 2);
    EXPECT_EQ(install.msTotal, 86400000);
    EXPECT_EQ(day.actions.at({"help-send", "cancelled"}).msTotal, 250);
    EXPECT_TRUE(day.screens.empty());
}

TEST(UsageDay, HoldsAtMost128PluginKeysButKnownOnesKeepAdding) {
    Day day;
    // Asking for an unknown key creates its entry, so the loop fills the record to the cap; the
    // next key gets a null pointer, which a caller must test before counting.
    for (int i = 0; i < 128; ++i) ASSERT_NE(day.pluginEntry(key(i)), nullptr);
    EXPECT_EQ(day.pluginEntry(key(128)), nullptr);

    Day more;
    // Entries are opens, then seconds. key(5) is already in the full record and takes the sums,
    // whereas key(500) would be the 129th and is dropped without disturbing the rest.
    more.plugins[key(5)] = {2, 30};
    more.plugins[key(500)] = {7, 70};
    day.add(more);
    EXPECT_EQ(day.plugins.size(), 128u);
    EXPECT_EQ(day.plugins.at(key(5)).opens, 2);
    EXPECT_EQ(day.plugins.count(key(500)), 0u);

    // Stored records obey the same cap.
    juce::Array<juce::var> list;
    // Each row is product, version, format, host, opens and seconds, read by position; 130 rows
    // are two over the cap.
    for (int i = 0; i < 130; ++i) list.add(juce::Array<juce::var>{juce::var(juce::String(key(i).product)), "1.2.3", "vst3", "reaper", 1, 1});
    // juce::DynamicObject is reference counted: the temporary var on the last line becomes its
    // owner and frees it, so there is no delete and o must not be used afterwards.
    auto* o = new juce::DynamicObject();
    o->setProperty("plugins", list);
    EXPECT_EQ(parseDay(juce::var(o)).plugins.size(), 128u);
}

TEST(UsageDay, AddSumsEveryCounterAndKeepsTheFlags) {
    Day a;
    a.launches = 1;
    a.secondsRunning = 60;
    a.screens["home"] = 2;
    a.actions[{"install", "ok"}] = {1, 100};
    a.fromLog = true;
    Day b;
    b.launches = 2;
    b.agentOffline = 3;
    b.screens["home"] = 1;
    b.screens["help"] = 4;
    b.actions[{"install", "ok"}] = {2, 50};
    b.fromAgent = true;
    a.add(b);
    EXPECT_EQ(a.launches, 3);
    EXPECT_EQ(a.agentOffline, 3);
    EXPECT_EQ(a.screens.at("home"), 3);
    EXPECT_EQ(a.screens.at("help"), 4);
    EXPECT_EQ(a.actions.at({"install", "ok"}).count, 3);
    EXPECT_EQ(a.actions.at({"install", "ok"}).msTotal, 150);
    EXPECT_TRUE(a.fromLog && a.fromAgent);
}

TEST(UsageDay, StoredFormReadsBackAndSkipsWhatDoesNotFit) {
    Day day;
    day.launches = 2;
    day.secondsVisible = 120;
    day.fromAgent = true;
    day.screens["library"] = 5;
    day.actions[{"update", "failed"}] = {1, 3000};
    day.plugins[key(1)] = {4, 600};
    const Day back = parseDay(juce::JSON::parse(juce::JSON::toString(writeDay(day), true)));
    EXPECT_EQ(juce::JSON::toString(writeDay(back), true), juce::JSON::toString(writeDay(day), true));

    // Bad values are handled one by one instead of spoiling the record: -4 becomes 0, 90.7 is cut
    // to 90, the unknown screen goes, and the action row with five elements is skipped, leaving a
    // count of 2 and not 3. Of the plugin rows only the middle one stays, since an empty format is
    // allowed but version 1..2 and host nohost are not.
    const juce::var odd = juce::JSON::parse(
        R"({"launches": -4, "secondsRunning": 90.7, "screens": {"home": 2, "nowhere": 9},
            "actions": [["install","ok",1,2,3], ["install","ok",2,20]],
            "plugins": [["p","1..2","vst3","reaper",1,1], ["p","1.2","","other",3,4], ["p","1.2","vst3","nohost",1,1]]})");
    const Day read = parseDay(odd);
    EXPECT_EQ(read.launches, 0);
    EXPECT_EQ(read.secondsRunning, 90);
    EXPECT_EQ(read.screens.size(), 1u);
    ASSERT_EQ(read.actions.size(), 1u);
    EXPECT_EQ(read.actions.at({"install", "ok"}).count, 2);
    ASSERT_EQ(read.plugins.size(), 1u);
    EXPECT_EQ(read.plugins.begin()->first.format, "");

    // The key decides whether a day exists: 30 February and x are dropped. A proper date whose
    // value is no object, here 5, still gives a day, but an empty one.
    const Days days = parseDays(juce::JSON::parse(R"({"2026-03-07": {"launches": 1}, "2026-02-30": {}, "x": {}, "2026-03-08": 5})"));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_TRUE(days.at("2026-03-08").empty());
}

TEST(UsageDayJson, WritesTheBatchTextByteForByte) {
    Day day;
    day.launches = 3;
    day.secondsVisible = 89;
    // 100000 s are 1666 minutes, more than a day has, so 1440 is written; agentOffline is cut to
    // 100000 and the install duration to 86400000 in the same way. The Day itself keeps the larger
    // numbers.
    day.secondsRunning = 100000;
    day.agentOffline = 200000;
    day.screens["home"] = 2;
    day.screens["help"] = 0;  // no views: left out
    day.actions[{"install", "ok"}] = {2, 90000000};
    day.actions[{"update", "failed"}] = {0, 10};  // no count: left out
    day.plugins[{"alpha", "1.2.3", "vst3", "reaper"}] = {1, 90};
    day.plugins[{"beta", "", "", "unknown"}] = {0, 0};  // nothing used: left out
    EXPECT_EQ(*dayJson("2026-03-07", day),
              R"({"day":"2026-03-07","nexory":{"launches":3,"minutesVisible":1,"minutesRunning":1440},)"
              R"("screens":[{"screen":"home","views":2}],)"
              R"("actions":[{"action":"install","outcome":"ok","count":2,"msTotal":86400000}],)"
              R"("plugins":[{"product":"alpha","version":"1.2.3","format":"vst3","host":"reaper","opens":1,"minutes":2}],)"
              R"("agentOffline":100000})");

    // Seconds round to the nearest minute with halves going up: 89 s gave 1 above, 90 s gives 2.
    day.secondsVisible = 90;
    EXPECT_NE(dayJson("2026-03-07", day)->find(R"("minutesVisible":2)"), std::string::npos);
    EXPECT_EQ(*dayJson("2026-03-07", Day{}),
              R"({"day":"2026-03-07","nexory":{"launches":0,"minutesVisible":0,"minutesRunning":0},)"
              R"("screens":[],"actions":[],"plugins":[],"agentOffline":0})");
    EXPECT_FALSE(dayJson("2026-13-01", day));
}

}  // namespace
