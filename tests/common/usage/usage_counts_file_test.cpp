/*
 * Checks the file that holds the usage counts of several users: a first line, then one "a" section
 * per user with that user's day lines. Most tests build a UserCounts map, write it and compare the
 * text, or read a text into a map that already holds users, to show what a read replaces and what
 * it leaves. The current day is passed in as text, so the results do not depend on the clock.
 */
#include "common/usage/usage_counts_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using usage::CountKey;
using usage::Counts;
using usage::DayMap;
using usage::UserCounts;

const std::string today = "2025-03-01";

// Users are added out of key order, and one has the empty key, so the written order and the
// spelling of that key are tested too. Counts{1, 60} leaves the other six counts at zero.
UserCounts sampleUsers() {
    UserCounts users;
    users["S-1-5-21-9-1001"]["2025-02-28"].counts[CountKey{"reaper", "vst3", "1.0", "zeta"}] = Counts{1, 60};
    users["S-1-5-21-9-1000"]["2025-02-27"].offline = 2;
    users[""]["2025-02-28"].offline = 1;
    users["S-1-5-21-9-1002"];  // nothing to write, still a section
    return users;
}

TEST(UsageCountsFile, Layout) {
    // The empty key is written as "-" and sorts first. The product line gives product, version,
    // format, host, the reverse of the field order in CountKey.
    EXPECT_EQ(usage::writeCountsFile(sampleUsers(), today),
              "usage/1 file\n"
              "a -\n"
              "o 2025-02-28 1\n"
              "a S-1-5-21-9-1000\n"
              "o 2025-02-27 2\n"
              "a S-1-5-21-9-1001\n"
              "p 2025-02-28 zeta 1.0 vst3 reaper 1 60 0 0 0 0 0 0\n"
              "a S-1-5-21-9-1002\n");
    EXPECT_EQ(usage::writeCountsFile({}, today), "usage/1 file\n");
}

TEST(UsageCountsFile, UserKeyThatCannotBeReadBackIsLeftOut) {
    UserCounts users;
    // Written as it stands, this key would break its line and add an "o" line of its own. The
    // whole section has to go, not just its "a" line: the key sorts after S-1-5, so its days would
    // otherwise be read as that user's.
    users["bad\no 2025-02-28 99"]["2025-02-28"].offline = 1;
    users["S-1-5"]["2025-02-28"].offline = 3;
    EXPECT_EQ(usage::writeCountsFile(users, today), "usage/1 file\na S-1-5\no 2025-02-28 3\n");
}

TEST(UsageCountsFile, RoundTrip) {
    const std::string text = usage::writeCountsFile(sampleUsers(), today);
    UserCounts read;
    ASSERT_TRUE(usage::readCountsFile(text, text.size(), today, read));
    // The user without days comes back too, because its section line alone creates the entry.
    EXPECT_EQ(read, sampleUsers());
    EXPECT_EQ(usage::writeCountsFile(read, today), text);
}

TEST(UsageCountsFile, SizeRule) {
    // The same short text is used throughout, so the size argument alone decides. The limit itself
    // is accepted, one more is refused, and so is an unknown size.
    const std::string text = usage::writeCountsFile(sampleUsers(), today);
    UserCounts read;
    EXPECT_TRUE(usage::readCountsFile(text, usage::countsFileLimit, today, read));
    UserCounts untouched;
    EXPECT_FALSE(usage::readCountsFile(text, usage::countsFileLimit + 1, today, untouched));
    EXPECT_FALSE(usage::readCountsFile(text, std::nullopt, today, untouched));
    EXPECT_TRUE(untouched.empty());
}

TEST(UsageCountsFile, EachUserSectionIsLimitedOnWrite) {
    // 26 bytes a day: enough days that one user's section passes the limit.
    UserCounts users;
    // A line such as "o 2000-01-01 123456789012" takes 26 bytes with its newline, so 200000 days
    // come to 5200000 bytes. They start at 2000-01-01 and end before 2999, the current day passed
    // in.
    DayMap& days = users["S-1-5"];
    for (std::int64_t day = 0; day < 200000; ++day)
        days[usage::formatDay(946684800 + day * 86400)].offline = 123456789012;
    const std::string text = usage::writeCountsFile(users, "2999-01-01");
    // The first line and the section line add 13 and 8 bytes to the user's own text, hence the
    // margin of 32. The lower bound shows that the cut keeps as many days as nearly fill the
    // limit.
    EXPECT_LE(text.size(), usage::countsFileLimit + 32);
    EXPECT_GT(text.size(), usage::countsFileLimit - 64);
}

TEST(UsageCountsFile, ReadingRules) {
    const std::string text =
        "usage/1 file\n"
        "o 2025-02-20 9\n"               // before any section: ignored
        "a S-1-5-A\n"
        "o 2025-02-27 2\n"
        "garbage line\n"
        "a bad_key\n"                    // skipped up to the next section
        "o 2025-02-27 50\n"
        "a -\n"
        "o 2025-02-26 4\n"
        "a S-1-5-A\n"                    // a later section for one user replaces the earlier
        "o 2025-02-25 1\n"
        "a S-1-5-B\n";
    UserCounts users;
    users["S-1-5-B"]["2025-01-01"].offline = 8;  // an empty section empties the user
    users["S-1-5-C"]["2025-01-01"].offline = 6;  // not in the file: stays
    ASSERT_TRUE(usage::readCountsFile(text, text.size(), today, users));
    // The four are the empty key, A, B and C. A keeps just the 1 of its last section: its earlier
    // 2 is replaced, not added to.
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users.at("S-1-5-A"), (DayMap{{"2025-02-25", {1, {}}}}));
    EXPECT_EQ(users.at(""), (DayMap{{"2025-02-26", {4, {}}}}));
    EXPECT_TRUE(users.at("S-1-5-B").empty());
    EXPECT_EQ(users.at("S-1-5-C").at("2025-01-01").offline, 6);
    EXPECT_FALSE(users.contains("bad_key"));
}

TEST(UsageCountsFile, BadFirstLineOrBadCurrentDayReadsNothing) {
    UserCounts users;
    users["S-1-5"]["2025-01-01"].offline = 8;
    const UserCounts before = users;
    // In order: a trailing space, a day where "file" belongs, an empty text, and a carriage
    // return.
    for (const char* text : {"usage/1 file \na S-1-5\n", "usage/1 2025-03-01\na S-1-5\n", "", "usage/1 file\r\na S-1-5\n"}) {
        EXPECT_FALSE(usage::readCountsFile(text, std::string_view(text).size(), today, users)) << text;
        EXPECT_EQ(users, before);
    }
    // A current day that is no day key fails each section's parse: users stay.
    const std::string text = "usage/1 file\na S-1-5\no 2025-02-27 2\n";
    // The result is still true, since it answers for the size and the first line; a section that
    // fails to parse does not change it.
    EXPECT_TRUE(usage::readCountsFile(text, text.size(), "2025-02-30", users));
    EXPECT_EQ(users, before);
}

}  // namespace
