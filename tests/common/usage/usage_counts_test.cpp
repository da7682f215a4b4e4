/*
 * Checks the text form of one user's usage counts, from the single fields up to whole texts.
 * parseCounts turns a header line and its "o" and "p" lines into a map of days, and writeCounts
 * turns such a map back into text within a size limit. The tests hold the two to each other: what
 * the writer puts out must be read back unchanged, so field rules, the cap on a count and the
 * number of keys per day have to agree on both sides. A bad header fails the parse, while a bad
 * body line is skipped.
 */
#include "common/usage/usage_counts.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

using usage::CountKey;
using usage::Counts;
using usage::DayCounts;
using usage::DayMap;

// The rest holds product, version, format, host and the eight counts, parted by single spaces.
// Nothing is checked here, so a bad line can be built as well.
std::string productLine(const std::string& day, const std::string& rest) { return "p " + day + " " + rest + "\n"; }

TEST(UsageDayKeys, FormatDayUsesFloorDivision) {
    EXPECT_EQ(usage::formatDay(0), "1970-01-01");
    EXPECT_EQ(usage::formatDay(86399), "1970-01-01");
    EXPECT_EQ(usage::formatDay(86400), "1970-01-02");
    // Division that truncates would put -1 on day 0, 1970-01-01. Rounding down gives day -1, and
    // -86401 gives day -2, which is 1969-12-30.
    EXPECT_EQ(usage::formatDay(-1), "1969-12-31");
    EXPECT_EQ(usage::formatDay(-86400), "1969-12-31");
    EXPECT_EQ(usage::formatDay(-86401), "1969-12-30");
    EXPECT_EQ(usage::formatDay(951782400), "2000-02-29");  // leap day of a century year
    EXPECT_EQ(usage::formatDay(1740787200), "2025-03-01");
}

TEST(UsageDayKeys, ParseDayKeyTable) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // The accepted keys give the seconds at the start of their day in UTC, as formatDay counts
    // them. 1999-12-31 is a real date but lies before the first accepted year. A key has exactly
    // ten characters, digits and hyphens in fixed places, so "+025" is refused although a lenient
    // number parser would take the sign.
    const Case cases[] = {
        {"2000-01-01", 946684800},
        {"2024-02-29", 1709164800},
        {"2025-03-01", 1740787200},
        {"2025-02-30", std::nullopt},
        {"2025-04-31", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"2025-13-01", std::nullopt},
        {"2025-00-10", std::nullopt},
        {"2025-01-00", std::nullopt},
        {"2025-01-32", std::nullopt},
        {"1999-12-31", std::nullopt},
        {"2025-1-01", std::nullopt},
        {"2025-01-011", std::nullopt},
        {"2025/01/01", std::nullopt},
        {"2025-0a-01", std::nullopt},
        {"+025-01-01", std::nullopt},
        {"", std::nullopt},
    };
    // Comparing optionals lets one table hold both the values and the refusals.
    for (const Case& c : cases) EXPECT_EQ(usage::parseDayKey(c.text), c.seconds) << c.text;
}

TEST(UsageFields, Rules) {
    // A user key may be empty and takes up to 184 letters, digits and hyphens. A space or an
    // underscore is refused.
    EXPECT_TRUE(usage::isUserKey(""));
    EXPECT_TRUE(usage::isUserKey("S-1-5-21-1004336348-1177238915-682003330-1001"));
    EXPECT_TRUE(usage::isUserKey(std::string(184, 'a')));
    EXPECT_FALSE(usage::isUserKey(std::string(185, 'a')));
    EXPECT_FALSE(usage::isUserKey("S-1 5"));
    EXPECT_FALSE(usage::isUserKey("S_1"));

    // A product id has 1 to 64 characters. Dot, underscore and hyphen are allowed inside it, but a
    // dot cannot come first.
    EXPECT_TRUE(usage::isProductId("a"));
    EXPECT_TRUE(usage::isProductId("9Zeta.pro_x-2"));
    EXPECT_TRUE(usage::isProductId(std::string(64, 'p')));
    EXPECT_FALSE(usage::isProductId(std::string(65, 'p')));
    EXPECT_FALSE(usage::isProductId(""));
    EXPECT_FALSE(usage::isProductId(".zeta"));
    EXPECT_FALSE(usage::isProductId("ze/ta"));

    // A version is empty or has two to six parts of one to eight digits: "12.3.4.5.6.7" has six
    // and passes, a seventh part fails. The "-" that stands for an empty field in a line is not
    // itself a valid value.
    for (const char* good : {"", "1.0", "12.3.4.5.6.7", "12345678.0"}) EXPECT_TRUE(usage::isVersion(good)) << good;
    for (const char* bad : {"1", ".1.0", "1.0.", "1..0", "1.2.3.4.5.6.7", "123456789.0", "1.a", "-"})
        EXPECT_FALSE(usage::isVersion(bad)) << bad;

    // Formats are a fixed set of lower-case names, plus the empty one.
    for (const char* good : {"", "au", "vst3", "vst2", "clap", "aax"}) EXPECT_TRUE(usage::isFormat(good)) << good;
    for (const char* bad : {"VST3", "vst", "-"}) EXPECT_FALSE(usage::isFormat(bad)) << bad;

    // A well-formed name is not enough for a host: "cubase" is refused because it is not among the
    // known keys. Unlike version and format, the host cannot be empty.
    EXPECT_TRUE(usage::isHostKey("fender-studio-pro"));
    EXPECT_TRUE(usage::isHostKey("unknown"));
    EXPECT_FALSE(usage::isHostKey("cubase"));
    EXPECT_FALSE(usage::isHostKey(""));

    // A count is 1 to 12 digits without a sign, so 999999999999 is the largest a line can carry.
    EXPECT_TRUE(usage::isCount("0"));
    EXPECT_TRUE(usage::isCount("999999999999"));
    EXPECT_FALSE(usage::isCount("1000000000000"));
    EXPECT_FALSE(usage::isCount(""));
    EXPECT_FALSE(usage::isCount("-1"));
}

TEST(UsageCountKey, OrderedByProductThenVersionFormatHost) {
    // The fields stand as host, format, version, product, but are compared from the last to the
    // first. In each pair below, a field that counts less points the other way: "reaper" sorts
    // after "bitwig", yet a comes before b because "alpha" comes before "beta". The order of the
    // written product lines follows from this.
    const CountKey a{"reaper", "vst3", "1.0", "alpha"};
    const CountKey b{"bitwig", "vst3", "1.0", "beta"};    // product decides before host
    const CountKey c{"reaper", "aax", "1.1", "beta"};     // version decides before format
    const CountKey d{"ableton-live", "clap", "1.1", "beta"};
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
    EXPECT_LT((CountKey{"reaper", "", "", "beta"}), b);  // empty sorts first
}

TEST(UsageParse, HeaderRules) {
    EXPECT_FALSE(usage::parseCounts("").ok);
    // Two spaces give an empty token where the day belongs, so the header fails.
    EXPECT_FALSE(usage::parseCounts("usage/1  2025-03-01\n").ok);
    EXPECT_FALSE(usage::parseCounts("usage/1\n").ok);
    EXPECT_FALSE(usage::parseCounts("usage/2 2025-03-01\n").ok);
    EXPECT_FALSE(usage::parseCounts("usage/1 2025-02-30\n").ok);
    EXPECT_FALSE(usage::parseCounts("usage/1 2025-03-01\r\n").ok);  // no carriage return is removed

    // The last line may end without a newline, even when it is the header.
    for (const char* text : {"usage/1 2025-03-01\n", "usage/1 2025-03-01"}) {
        const auto parsed = usage::parseCounts(text);
        EXPECT_TRUE(parsed.ok) << text;
        EXPECT_EQ(parsed.headerDay, "2025-03-01");
        EXPECT_TRUE(parsed.days.empty());
    }
}

// Each body line after a valid header: whether it adds anything.
TEST(UsageParse, BodyLinesAcceptedOrIgnored) {
    const std::string d = "2025-03-01";
    // Starts with a space, so it can be joined directly to the host.
    const std::string counts = " 1 2 3 4 5 6 7 8";
    struct Case {
        std::string line;
        bool accepted;
    };
    // A line is split at single spaces. An "o" line has 3 tokens; a "p" line has 14: the letter,
    // the day, four key fields and eight counts. Both "-" and an empty token stand for an empty
    // version or format, so "zeta   reaper" with three spaces still has the right number.
    const Case cases[] = {
        {"o " + d + " 5", true},
        {"o " + d + " 5 ", true},                   // one trailing space gives no token
        {"o " + d + " 5  ", false},                 // two give an empty fourth token
        {"o  " + d + " 5", false},
        {" o " + d + " 5", false},
        {"o " + d + " 1234567890123", false},       // 13 digits
        {"o " + d + " -5", false},
        {"o 2025-02-30 5", false},
        {"o " + d, false},
        {"x " + d + " 5", false},
        {"", false},
        {"p " + d + " zeta 1.0 vst3 reaper" + counts, true},
        {"p " + d + " zeta - - reaper" + counts, true},
        {"p " + d + " zeta   reaper" + counts, true},     // empty tokens for version and format
        {"p " + d + " zeta 1.0 vst3 reaper 1 2 3 4 5 6 7", false},         // 13 tokens
        {"p " + d + " zeta 1.0 vst3 reaper" + counts + " 9", false},       // 15 tokens
        {"p " + d + " zeta 1 vst3 reaper" + counts, false},                // one-part version
        {"p " + d + " zeta 1.0 vst9 reaper" + counts, false},
        {"p " + d + " zeta 1.0 vst3 cubase" + counts, false},
        {"p " + d + " .zeta 1.0 vst3 reaper" + counts, false},
        {"p " + d + " zeta 1.0 vst3 reaper 1 2 3 4 5 6 7 x", false},
        {"p " + d + " zeta 1.0 vst3 reaper 1 2 3 4 5 6 7 1234567890123", false},
        {"p 2025-3-01 zeta 1.0 vst3 reaper" + counts, false},
    };
    for (const Case& c : cases) {
        const auto parsed = usage::parseCounts("usage/1 2025-03-02\n" + c.line + "\n");
        ASSERT_TRUE(parsed.ok) << c.line;
        // A refused line must not leave an empty day behind either, since the day map is what
        // shows whether it was accepted.
        EXPECT_EQ(!parsed.days.empty(), c.accepted) << "[" << c.line << "]";
    }
}

TEST(UsageParse, ReadsFieldsAndGoesOnAfterBadLines) {
    const auto parsed = usage::parseCounts(
        "usage/1 2025-03-02\n"
        "garbage\n"
        "p 2025-03-01 zeta - aax pro-tools 1 2 3 4 5 6 7 8\n"
        "\n"
        "o 2025-02-28 3\n");
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.days.size(), 2u);
    EXPECT_EQ(parsed.days.at("2025-02-28").offline, 3);
    const DayCounts& day = parsed.days.at("2025-03-01");
    // This day has a product line alone, so its offline count stays at the default.
    EXPECT_EQ(day.offline, 0);
    ASSERT_EQ(day.counts.size(), 1u);
    const auto& [key, counts] = *day.counts.begin();
    // The line reads product, version, format, host, and the key holds them in reverse, with "-"
    // turned into an empty version. The eight counts keep the order of the line.
    EXPECT_EQ(key, (CountKey{"pro-tools", "aax", "", "zeta"}));
    EXPECT_EQ(counts, (Counts{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(UsageParse, MergesLinesOfOneKeyAndCapsSeconds) {
    const auto parsed = usage::parseCounts(
        "usage/1 2025-03-02\n"
        "o 2025-03-01 2\n"
        "o 2025-03-01 5\n"
        "p 2025-03-01 zeta 1.0 vst3 reaper 1 50000 1 0 0 0 0 9\n"
        "p 2025-03-01 zeta 1.0 vst3 reaper 2 50000 1 0 0 0 0 1\n"
        "p 2025-03-01 zeta 1.0 vst3 bitwig 1 90000 0 0 0 0 0 0\n");
    ASSERT_TRUE(parsed.ok);
    const DayCounts& day = parsed.days.at("2025-03-01");
    EXPECT_EQ(day.offline, 7);
    // Counts of lines with the same key are added: 1 + 2 = 3, 1 + 1 = 2, 9 + 1 = 10. The second
    // count is seconds and stops at the length of a day, so 50000 + 50000 gives 86400.
    EXPECT_EQ(day.counts.at(CountKey{"reaper", "vst3", "1.0", "zeta"}), (Counts{3, 86400, 2, 0, 0, 0, 0, 10}));
    // The cap holds for a single line too: 90000 becomes 86400. The other host makes this a key of
    // its own, so nothing is added to the reaper line.
    EXPECT_EQ(day.counts.at(CountKey{"bitwig", "vst3", "1.0", "zeta"}), (Counts{1, 86400, 0, 0, 0, 0, 0, 0}));
}

// Two lines whose sum passes 12 digits stop at the largest count, so the
// day's counts are written back in a form the next read still takes.
TEST(UsageParse, SumsStopAtTheLargestCountALineCarries) {
    // 999999999999 + 2 would need 13 digits, and so would 500000000000 twice, which makes
    // 1000000000000, one past the largest count. A line with such a number would be ignored on the
    // next read.
    const std::string text =
        "usage/1 2025-03-02\n"
        "o 2025-03-01 999999999999\n"
        "o 2025-03-01 2\n"
        "p 2025-03-01 zeta 1.0 vst3 reaper 999999999999 1 0 0 0 0 0 500000000000\n"
        "p 2025-03-01 zeta 1.0 vst3 reaper 1 1 0 0 0 0 0 500000000000\n";
    const auto parsed = usage::parseCounts(text);
    ASSERT_TRUE(parsed.ok);
    const DayCounts& day = parsed.days.at("2025-03-01");
    EXPECT_EQ(day.offline, usage::largestCount);
    EXPECT_EQ(day.counts.at(CountKey{"reaper", "vst3", "1.0", "zeta"}),
              (Counts{usage::largestCount, 2, 0, 0, 0, 0, 0, usage::largestCount}));
    const std::string written = usage::writeCounts(parsed.days, "2025-03-02", 65536);
    EXPECT_EQ(written, "usage/1 2025-03-02\n"
                       "o 2025-03-01 999999999999\n"
                       "p 2025-03-01 zeta 1.0 vst3 reaper 999999999999 2 0 0 0 0 0 999999999999\n");
    // Reading the written text again must change nothing, so repeated reads and writes do not
    // drift.
    EXPECT_EQ(usage::parseCounts(written).days, parsed.days);

    // Counts held in memory past the limit are written at it too.
    DayMap held;
    // This value has 19 digits. Written in full, both lines would be ignored on reading, the day
    // would be absent and at() would throw.
    held["2025-03-01"].offline = std::numeric_limits<std::int64_t>::max();
    held["2025-03-01"].counts[CountKey{"reaper", "", "", "zeta"}] = Counts{std::numeric_limits<std::int64_t>::max()};
    EXPECT_EQ(usage::parseCounts(usage::writeCounts(held, "2025-03-02", 65536)).days.at("2025-03-01").counts.size(), 1u);
}

TEST(UsageParse, AtMost128KeysPerDay) {
    std::string text = "usage/1 2025-03-02\n";
    // These 128 product ids fill the day. The limit counts keys, not lines: "newcomer" would be
    // the 129th and is dropped, while the later line for "p7" still finds its key and adds 4 to
    // the 1 already there.
    for (int i = 0; i < 128; ++i) text += productLine("2025-03-01", "p" + std::to_string(i) + " - - other 1 0 0 0 0 0 0 0");
    text += productLine("2025-03-01", "newcomer - - other 1 0 0 0 0 0 0 0");
    text += productLine("2025-03-01", "p7 - - other 4 0 0 0 0 0 0 0");
    text += productLine("2025-03-02", "newcomer - - other 1 0 0 0 0 0 0 0");  // another day has room
    const auto parsed = usage::parseCounts(text);
    ASSERT_TRUE(parsed.ok);
    const DayCounts& full = parsed.days.at("2025-03-01");
    EXPECT_EQ(full.counts.size(), 128u);
    EXPECT_FALSE(full.counts.contains(CountKey{"other", "", "", "newcomer"}));
    EXPECT_EQ(full.counts.at(CountKey{"other", "", "", "p7"})[0], 5);
    EXPECT_EQ(parsed.days.at("2025-03-02").counts.size(), 1u);
}

// Holds one day with offline use alone and one with products alone. "zeta" goes in before "alpha",
// so the expected text also shows the sorting.
DayMap sampleDays() {
    DayMap days;
    days["2025-02-27"].offline = 4;
    DayCounts& d = days["2025-02-28"];
    d.counts[CountKey{"reaper", "vst3", "1.2.3", "zeta"}] = Counts{2, 600, 0, 1, 0, 0, 0, 3};
    d.counts[CountKey{"unknown", "", "", "alpha"}] = Counts{1, 0, 0, 0, 0, 0, 0, 0};
    return days;
}

TEST(UsageWrite, ExactText) {
    // Days come in date order and products in key order. An empty version or format is written as
    // "-", so the line keeps its 14 tokens.
    EXPECT_EQ(usage::writeCounts(sampleDays(), "2025-03-01", 65536),
              "usage/1 2025-03-01\n"
              "o 2025-02-27 4\n"
              "p 2025-02-28 alpha - - unknown 1 0 0 0 0 0 0 0\n"
              "p 2025-02-28 zeta 1.2.3 vst3 reaper 2 600 0 1 0 0 0 3\n");
}

TEST(UsageWrite, DropsWhatCannotBeRead) {
    DayMap days;
    days["2025-02-30"].offline = 3;                                                      // no such day
    days["2025-03-01"].offline = 0;                                                      // nothing offline
    days["2025-03-01"].counts[CountKey{"reaper", "", "", "zeta"}] = Counts{};            // all zero
    days["2025-03-01"].counts[CountKey{"cubase", "", "", "zeta"}] = Counts{1};           // bad host
    days["2025-03-01"].counts[CountKey{"reaper", "vst9", "", "zeta"}] = Counts{1};       // bad format
    days["2025-03-01"].counts[CountKey{"reaper", "", "1", "zeta"}] = Counts{1};          // bad version
    days["2025-03-01"].counts[CountKey{"reaper", "", "", "ze ta"}] = Counts{1};          // bad product
    days["2025-03-01"].counts[CountKey{"reaper", "", "", "neg"}] = Counts{-4, 5};        // written as 0 5
    days["2025-03-02"].offline = -2;
    // A negative count is written as 0, and the entry stays because its 5 is not zero; an entry
    // with nothing but zeros gets no line. Days that are left out this way do not move the header
    // day, unlike a day cut for size.
    EXPECT_EQ(usage::writeCounts(days, "2025-03-03", 65536),
              "usage/1 2025-03-03\n"
              "p 2025-03-01 neg - - reaper 0 5 0 0 0 0 0 0\n");
}

TEST(UsageWrite, SizeLimitCutsAtADayAndMovesTheHeader) {
    DayMap days;
    for (const char* day : {"2025-02-26", "2025-02-27", "2025-02-28"}) days[day].offline = 1;
    // The header takes 19 bytes and each block 15, so two blocks end at 49 and three at 64. A
    // limit of 49 cuts 2025-02-28, and the header then names that first cut day instead of
    // 2025-03-01. The new day has the same length, so the size does not change.
    const std::string header = "usage/1 2025-03-01\n";
    const std::string block = "o 2025-02-26 1\n";  // every block here has this length

    // The first block is written even when it alone exceeds the limit.
    EXPECT_EQ(usage::writeCounts(days, "2025-03-01", 1), "usage/1 2025-02-27\no 2025-02-26 1\n");
    // A block that ends exactly at the limit still fits.
    EXPECT_EQ(usage::writeCounts(days, "2025-03-01", header.size() + 2 * block.size()),
              "usage/1 2025-02-28\no 2025-02-26 1\no 2025-02-27 1\n");
    EXPECT_EQ(usage::writeCounts(days, "2025-03-01", header.size() + 3 * block.size()),
              header + "o 2025-02-26 1\no 2025-02-27 1\no 2025-02-28 1\n");
    // A cut day that is not earlier than the header day leaves the header alone.
    EXPECT_EQ(usage::writeCounts(days, "2025-02-27", 1), "usage/1 2025-02-27\no 2025-02-26 1\n");
    // Empty blocks do not count as the first block.
    days["2025-02-25"].offline = 0;
    // If the empty 2025-02-25 counted as the first block, 2025-02-26 would be cut and nothing but
    // a header would be left.
    EXPECT_EQ(usage::writeCounts(days, "2025-03-01", 1), "usage/1 2025-02-27\no 2025-02-26 1\n");
}

TEST(UsageWrite, RoundTripIsByteForByte) {
    // 128 keys are the most one day takes on reading, and 86400 and 999999999999 are the caps, so
    // parsing must not alter any of them. At about 70 bytes a line the text stays far below 65536,
    // so no day is cut.
    DayMap days = sampleDays();
    for (int i = 0; i < 128; ++i)
        days["2025-02-20"].counts[CountKey{"bitwig", "clap", "1.0." + std::to_string(i), "p" + std::to_string(i)}] =
            Counts{i, 86400, 1, 2, 3, 4, 5, 999999999999};
    const std::string text = usage::writeCounts(days, "2025-03-01", 65536);
    const auto parsed = usage::parseCounts(text);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(parsed.headerDay, "2025-03-01");
    // The header day read back is passed on, so the whole text is compared, first line included.
    EXPECT_EQ(usage::writeCounts(parsed.days, parsed.headerDay, 65536), text);
    EXPECT_EQ(parsed.days, days);
}

}  // namespace
