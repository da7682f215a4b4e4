/*
 * Checks the log readers from their smallest parts up: day arithmetic and the ms= figure, then the
 * DAW log scan, the tail of the program's log and the summary of agent replies. The scan passes
 * one line at a time to dawLogLine, which filters it and adds it to a map of groups keyed by the
 * line's shape. The groups and the counter belong to the caller and carry over from line to line.
 * dawLogScan then orders the groups and bounds them by lines and bytes.
 */
#include "app/diagnostic/readers/log_scans.h"

#include <gtest/gtest.h>

#include "app/diagnostic/base/report_values.h"

namespace {

namespace d = torva::nexory::diagnostic;
using Lines = std::vector<std::string>;

// Needs a var that holds an array: getArray gives null for any other, and it is used here without
// a check.
Lines linesOf(const juce::var& array) {
    Lines out;
    for (const auto& line : *array.getArray()) out.push_back(line.toString().toStdString());
    return out;
}

// A fixed "today" keeps the age limit independent of the clock. Tests that need other limits or
// names change their own copy.
d::LogScanSettings scanSettings() {
    d::LogScanSettings settings;
    settings.maxLines = 120;
    settings.maxBytes = 65536;
    settings.maxDays = 30;
    settings.today = "2024-03-31";
    return settings;
}

TEST(LogDates, DayCountsAndTheirDifferences) {
    EXPECT_EQ(d::daysBetween("2024-02-28", "2024-03-01"), 2);  // leap year
    EXPECT_EQ(d::daysBetween("2023-02-28", "2023-03-01"), 1);
    EXPECT_EQ(d::daysBetween("2024_02_28 x", "2024-03_01"), 2);  // either separator, mixed
    EXPECT_EQ(d::daysBetween("2024-03-01", "2024-02-28"), -2);
    EXPECT_EQ(d::daysBetween("1999-12-31", "2000-01-01"), 1);
    // January's 31 days and February's 29 make 60.
    EXPECT_EQ(d::daysBetween("0000-01-01", "0000-03-01"), 60);  // year 0 is a leap year
    // February 2023 ends on the 28th, so the 31st counts as three days later, which is 3 March.
    // Only the ranges are checked: months 1 to 12 and days up to 31.
    EXPECT_EQ(d::daysBetween("2023-02-31", "2023-03-03"), 0);  // a day past the month runs on
    EXPECT_FALSE(d::daysBetween("2024-13-01", "2024-03-01"));
    EXPECT_FALSE(d::daysBetween("2024-00-01", "2024-03-01"));
    EXPECT_FALSE(d::daysBetween("2024-01-32", "2024-03-01"));
    EXPECT_FALSE(d::dayNumber("2024-1-01x"));
    EXPECT_FALSE(d::dayNumber("2024/01/01"));
    EXPECT_FALSE(d::dayNumber("2024-01-0"));
}

// takeMs returns the first figure and cuts it out of the line together with one blank. For -1 the
// line must stay as it was. A figure needs a blank before it, digits right after the equals sign,
// and a blank or the end of the line after them.
TEST(LogDates, DurationFigures) {
    const struct {
        std::string line;
        std::int64_t ms;
        std::string after;
    } cases[] = {
        {"agent: request,ms=42 done", -1, "agent: request,ms=42 done"},  // no blank before
        {"x ms=42 done", 42, "x done"},
        {"x ms=7", 7, "x"},
        {"x ms=1234567890", -1, "x ms=1234567890"},  // ten digits
        {"x ms=123abc", -1, "x ms=123abc"},
        {"x ms= 5", -1, "x ms= 5"},
        {"a ms=1 b ms=2", 1, "a b ms=2"},
        {" ms", -1, " ms"},
    };
    // Taken by value because takeMs changes the line it is given, and the table is const.
    for (auto c : cases) {
        EXPECT_EQ(d::takeMs(c.line), c.ms) << c.after;
        EXPECT_EQ(c.line, c.after);
    }
}

// The shape is the line without its timestamp and with "#" for a number, so 12 and 7 failed
// plug-ins fall into one group. The group keeps the text of its first line, but the time and the
// order of its latest.
TEST(DawLogScan, GroupsLinesByShape) {
    d::LineGroups groups;
    std::int64_t counter = 0;
    const auto settings = scanSettings();
    ASSERT_TRUE(d::dawLogLine(settings, groups, counter, "2024-03-30T10:00:01: Error: 12 plug-ins failed"));
    ASSERT_TRUE(d::dawLogLine(settings, groups, counter, "2024-03-30T10:05:09: Error: 7 plug-ins failed"));
    ASSERT_EQ(groups.size(), 1u);
    const d::LineGroup& group = groups.begin()->second;
    EXPECT_EQ(groups.begin()->first, "Error: # plug-ins failed");
    EXPECT_EQ(group.count, 2);
    EXPECT_EQ(group.text, "Error: 12 plug-ins failed");
    EXPECT_EQ(group.lastAt, "2024-03-30T10:05:09");
    EXPECT_EQ(group.order, 2);
    EXPECT_FALSE(group.ours);
}

// Today is 2024-03-31 with a limit of 30 days, so a line of 1 March is just young enough. Sonwick
// counts as ours without being in the names.
TEST(DawLogScan, FilterRules) {
    auto settings = scanSettings();
    settings.names = {"My Reverb", "abc"};
    const struct {
        const char* line;
        bool kept;
    } cases[] = {
        {"2024-03-01 10:00:00 engine error dated 30 days back", true},
        {"2024-02-29 10:00:00 engine error dated 31 days back", false},
        {"2024-13-01 10:00:00 engine error in a month that is none", true},
        {"info: scan found 12 plug-ins of Sonwick", true},  // ours: an info line about a scan
        {"info: scan found 12 other plug-ins", false},      // not ours
        {"info: the host had a crash", true},               // not ours, but it speaks of a crash
        {"info: error in general", false},
        {"error while reading the email settings", false},  // private, ours or not
        {"Sonwick: login refused", false},
        {"track \"Lead vocal\" failed to render", false},
        {"0x7ff6a1b2 0x00001234 0x0", false},  // addresses only
        {"0x7ff6a1b2 failed in engine.dll", true},
        {"Error: stack trace follows", false},
        {"exception in webview helper", false},  // noise of other makers
        {"Sonwick progress 50%", false},          // our own noise
        {"Sonwick opened its window", true},      // ours: any line that is not info
        {"My Reverb X64 loaded", true},           // ours by a found name of at least 4 bytes
        {"abc loaded", false},                    // names under 4 bytes do not count
        {"error fetching https://example.test/x", false},
        {"Component: Sonwick error", false},
        {"abc", false},  // shorter than 4 bytes
    };
    for (const auto& c : cases) {
        // Each line gets an empty map, so the size tells whether this line alone was kept.
        d::LineGroups groups;
        std::int64_t counter = 0;
        // A filtered line returns true as well. The result says whether to read on, not whether
        // the line was kept.
        EXPECT_TRUE(d::dawLogLine(settings, groups, counter, c.line));
        EXPECT_EQ(groups.size(), c.kept ? 1u : 0u) << c.line;
    }
}

TEST(DawLogScan, TimestampsAndLongLines) {
    const auto settings = scanSettings();
    d::LineGroups groups;
    std::int64_t counter = 0;
    // Space-separated stamp: the first blank at or after position 11, kept to 19 bytes.
    d::dawLogLine(settings, groups, counter, "2024-03-30 10:00:00.123 engine error 1");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.begin()->second.lastAt, "2024-03-30 10:00:00");
    EXPECT_EQ(groups.begin()->second.text, "engine error 1");

    groups.clear();
    // The line is cut to 600 bytes before it is tested for our names, so this Sonwick goes unseen.
    // The word "error" at its start still gets it kept.
    std::string longLine = "error " + std::string(700, 'a') + " Sonwick";  // the name lies past 600 bytes
    d::dawLogLine(settings, groups, counter, longLine);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_FALSE(groups.begin()->second.ours);
    EXPECT_EQ(groups.begin()->second.text.size(), 600u);
}

TEST(DawLogScan, StopsAtTheFourThousandthShape) {
    const auto settings = scanSettings();
    d::LineGroups groups;
    std::int64_t counter = 0;
    // Writes the number in base 26 as letters, lowest digit first: 0 gives "a", 26 gives "ab".
    // Digits would not do, since they all become "#" and the lines would share one shape.
    const auto shape = [](int i) {
        std::string letters;
        for (int n = i; n > 0 || letters.empty(); n /= 26) letters.push_back(static_cast<char>('a' + n % 26));
        return "error " + letters;
    };
    for (int i = 0; i < 3999; ++i) ASSERT_TRUE(d::dawLogLine(settings, groups, counter, shape(i)));
    EXPECT_TRUE(d::dawLogLine(settings, groups, counter, shape(0)));  // a known shape never stops it
    // The 4000th shape is still stored, and false then tells the caller to stop. That is why the
    // map holds 4000 groups and not 3999.
    EXPECT_FALSE(d::dawLogLine(settings, groups, counter, shape(3999)));
    EXPECT_EQ(groups.size(), 4000u);
}

TEST(DawLogScan, OrdersOursFirstThenBoundsLinesAndBytes) {
    auto settings = scanSettings();
    const std::string log =
        "2024-03-30 10:00:01 engine error 1\r\n"
        "2024-03-30 10:00:02 Sonwick error 9\r\n"
        "2024-03-30 10:00:03 engine error 2\r\n"
        "2024-03-30 10:00:04 audio crash\r\n"
        "2024-03-30 10:00:05 engine error 3\r\n";
    // The three engine errors share a group that is dated by its last line, so it comes after the
    // crash of 10:00:04. The output runs by time, not by whose line it is.
    EXPECT_EQ(linesOf(d::dawLogScan(log, settings)),
              (Lines{"2024-03-30 10:00:02 Sonwick error 9", "2024-03-30 10:00:04 audio crash",
                     "2024-03-30 10:00:05 engine error 1 (x3)"}));
    settings.maxLines = 2;  // ours first, then the newest
    // Our line takes the first of the two places and the newest other group the second, so the
    // crash drops out. What is left is still printed in order of time.
    EXPECT_EQ(linesOf(d::dawLogScan(log, settings)),
              (Lines{"2024-03-30 10:00:02 Sonwick error 9", "2024-03-30 10:00:05 engine error 1 (x3)"}));
    settings.maxLines = 120;
    // The newest line has 39 bytes, 40 with its line feed, and the crash line needs 32 more. Bytes
    // are spent from the newest line back, so even our own older line is lost here.
    settings.maxBytes = 45;  // the newest line and its line feed fit, not the one before
    EXPECT_EQ(linesOf(d::dawLogScan(log, settings)), Lines{"2024-03-30 10:00:05 engine error 1 (x3)"});
    settings.maxBytes = 20;
    EXPECT_TRUE(linesOf(d::dawLogScan(log, settings)).empty());
}

TEST(ProgramLogTail, FoldsRepeatsWithTheirDurationRange) {
    const std::string log =
        "2024-03-30 10:00:01 agent: request ms=10 done\n"
        "2024-03-30 10:00:02 agent: request ms=30 done\n"
        "2024-03-30 10:00:03 agent: request ms=20 done\n"
        "2024-03-30 10:00:04 agent: request ms=20 done\n";
    // Lines that differ only in time and duration become one, with the newest time. The durations
    // 10, 30, 20 and 20 shrink to their lowest and highest.
    EXPECT_EQ(d::lastLines(log, 600, 98304, true), Lines{"2024-03-30 10:00:04 agent: request ms=10..30 done (x4)"});
    EXPECT_EQ(d::lastLines(log, 600, 98304, false).size(), 4u);

    const std::string same =
        "2024-03-30 10:00:01 update: check\n"
        "2024-03-30 10:00:02 update: check\n"
        "\n"
        "update: other\n"
        "update: other ms=5\n";
    // The empty line is dropped. A line without a duration folds with one that has it, and a
    // single figure is shown as ms=5 rather than as a range.
    EXPECT_EQ(d::lastLines(same, 600, 98304, true),
              (Lines{"2024-03-30 10:00:02 update: check (x2)", "update: other ms=5 (x2)"}));
}

TEST(ProgramLogTail, KeepsTheNewestWithinItsBounds) {
    std::string log;
    for (int i = 0; i < 10; ++i) log += "line " + std::to_string(i) + "\n";
    EXPECT_EQ(d::lastLines(log, 3, 1000, true), (Lines{"line 7", "line 8", "line 9"}));
    EXPECT_EQ(d::lastLines(log, 10, 14, true), (Lines{"line 8", "line 9"}));  // 7 bytes each with the line feed
    // Covers the two changes made to a single line: text past 300 bytes is replaced by an
    // ellipsis, and a line that isn't UTF-8 is read as Latin-1, where 0xE9 is "é".
    const auto cut = d::lastLines(std::string(400, 'x') + "\n\xE9 ok\n", 10, 1000, false);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0], std::string(300, 'x') + "\xE2\x80\xA6");
    EXPECT_EQ(cut[1], "\xC3\xA9 ok");
}

// A line needs a date, a role= and at least five tokens, so the first token line is ignored and
// the second, with its "-", is read. That dash is not taken as a code.
TEST(AgentLogSummary, LastRepliesAndRefusals) {
    const std::string log =
        "2024-03-30T10:00:00Z catalog role=app status=ok ms=12\n"
        "2024-03-30T10:01:00Z catalog role=app status=ok ms=15\n"
        "2024-03-30T10:02:00Z grant role=app status=refused NOT_OWNER reason=no-licence product=sonwick ms=3\n"
        "2024-03-30T10:03:00Z grant role=app status=refused NOT_OWNER reason=no-licence product=sonwick ms=9\n"
        "2024-03-30T10:04:00Z token role=app status=pending\n"
        "2024-03-30T10:04:00Z token role=app status=pending -\n"
        "2024-03-30T10:05:00Z short role=app status=failed\n"         // four tokens
        "2024-03-30T10:06:00Z odd app status=failed CODE\n"           // no role= token
        "not dated role=app status=failed x y\n"
        "2024-03-30T10:07:00Z sign-in role=app status=failed A B x=1 ms=12x34\n";
    juce::var lastReplies;
    juce::var refusals;
    d::agentLogLines(log, lastReplies, refusals);
    // The entries are ordered by type, not by time: sign-in at 10:07 stands before token at 10:04.
    // Of two equal requests the later one stays, so catalog shows 15 ms. For sign-in the code is
    // "B", the later of the two bare words, and "12x34" keeps just its digits.
    EXPECT_EQ(d::toJson(lastReplies).toStdString(),
              "[{\"type\": \"catalog\", \"role\": \"app\", \"status\": \"ok\", \"ms\": \"15\", \"at\": \"2024-03-30T10:01:00Z\"}, "
              "{\"type\": \"grant\", \"role\": \"app\", \"status\": \"refused\", \"product\": \"sonwick\", "
              "\"code\": \"NOT_OWNER no-licence\", \"ms\": \"9\", \"at\": \"2024-03-30T10:03:00Z\"}, "
              "{\"type\": \"sign-in\", \"role\": \"app\", \"status\": \"failed\", \"code\": \"B\", \"ms\": \"1234\", "
              "\"at\": \"2024-03-30T10:07:00Z\"}, "
              "{\"type\": \"token\", \"role\": \"app\", \"status\": \"pending\", \"at\": \"2024-03-30T10:04:00Z\"}]");
    // Refused and failed replies are listed, while ok and pending ones are not. The two grants are
    // one entry with a count of 2 and the figures of the later one.
    EXPECT_EQ(d::toJson(refusals).toStdString(),
              "[{\"type\": \"grant\", \"role\": \"app\", \"status\": \"refused\", \"product\": \"sonwick\", "
              "\"code\": \"NOT_OWNER no-licence\", \"ms\": \"9\", \"at\": \"2024-03-30T10:03:00Z\", \"count\": 2}, "
              "{\"type\": \"sign-in\", \"role\": \"app\", \"status\": \"failed\", \"code\": \"B\", \"ms\": \"1234\", "
              "\"at\": \"2024-03-30T10:07:00Z\", \"count\": 1}]");
}

}  // namespace
