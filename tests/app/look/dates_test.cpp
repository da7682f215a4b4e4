/*
 * Checks the date and time texts shown to the user, in English and French, and the upper-casing
 * helper. The texts depend on two process-wide settings, the time zone and the current language.
 * The fixture therefore pins the zone and restores both settings afterwards, while each test sets
 * the language just before it asks for a text. Most cases pass their own "now", so the results do
 * not depend on when the tests run.
 */
#include "app/look/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/look/language.h"

namespace {

using namespace torva::nexory;
using appearance::Language;

// Decodes the bytes as UTF-8, which the accented letters and curly apostrophes of the expected
// texts need.
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

// Central European time, written out so that no time-zone data is needed:
// UTC+1 in winter, UTC+2 from the last Sunday of March to the last of October.
constexpr const char* pinnedZone = "CET-1CEST,M3.5.0,M10.5.0/3";

class Dates : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because setenv may invalidate the pointer from getenv. The flag
        // tells a variable that was unset from one that was set but empty, so TearDown can restore
        // either.
        if (const char* zone = std::getenv("TZ")) previous_ = zone, hadZone_ = true;
        ::setenv("TZ", pinnedZone, 1);
        ::tzset();
    }
    void TearDown() override {
        if (hadZone_)
            ::setenv("TZ", previous_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        appearance::currentLanguage = Language::french;
    }

    // Milliseconds since 1970 of a local date and time in the pinned zone.
    static std::int64_t local(int year, int month, int day, int hour, int minute, int second = 0) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        // A negative value lets mktime decide from the zone rules whether summer time applies on
        // that date.
        parts.tm_isdst = -1;
        return static_cast<std::int64_t>(std::mktime(&parts)) * 1000;
    }

private:
    std::string previous_;
    bool hadZone_ = false;
};

// The tables below rely on this: if the zone were not in force, their clock times would be off.
TEST_F(Dates, TheZoneIsPinned) {
    EXPECT_EQ(local(2025, 3, 12, 14, 5), 1741784700000);  // 13:05 UTC
}

TEST_F(Dates, When) {
    const std::int64_t afternoon = local(2025, 3, 12, 14, 5, 30);
    const std::int64_t justAfterMidnight = local(2025, 3, 12, 0, 0, 30);
    const std::int64_t newYear = local(2026, 1, 1, 9, 0);
    struct Case {
        std::int64_t time;
        std::int64_t now;
        bool withTime;
        const char* english;
        const char* french;
    };
    // "Just now" covers ages below 90 seconds: 89999 ms qualifies, while 90000 ms before 14:05:30
    // is shown as 14:04. It is decided before the day is compared, so 23:59:50 seen from 00:00:30
    // is not yet "Yesterday". A time in the future never counts as just now. Without the time,
    // today shows only the clock and older days only the date; with it, month names are shortened
    // where a short form exists.
    const Case cases[] = {
        {afternoon - 30000, afternoon, true, "Just now", "À l’instant"},
        {afternoon - 89999, afternoon, true, "Just now", "À l’instant"},
        {afternoon - 90000, afternoon, true, "Today, 2:04 PM", "Aujourd’hui, 14 h 04"},
        {afternoon - 120000, afternoon, true, "Today, 2:03 PM", "Aujourd’hui, 14 h 03"},
        {afternoon + 10000, afternoon, true, "Today, 2:05 PM", "Aujourd’hui, 14 h 05"},
        {afternoon - 120000, afternoon, false, "2:03 PM", "14 h 03"},
        {local(2025, 3, 12, 12, 0), afternoon, false, "12:00 PM", "12 h 00"},
        {local(2025, 3, 12, 0, 0), afternoon, false, "12:00 AM", "0 h 00"},
        {local(2025, 3, 12, 9, 7), afternoon, false, "9:07 AM", "9 h 07"},
        // Across midnight.
        {justAfterMidnight - 40000, justAfterMidnight, true, "Just now", "À l’instant"},
        {local(2025, 3, 11, 23, 58), justAfterMidnight, true, "Yesterday, 11:58 PM", "Hier, 23 h 58"},
        {local(2025, 3, 11, 23, 58), justAfterMidnight, false, "Yesterday", "Hier"},
        {local(2025, 3, 10, 23, 58), justAfterMidnight, false, "10 March", "10 mars"},
        {local(2025, 3, 10, 23, 58), justAfterMidnight, true, "10 Mar, 11:58 PM", "10 mars, 23 h 58"},
        // The first of a month.
        {local(2025, 3, 1, 10, 0), afternoon, false, "1 March", "1er mars"},
        {local(2025, 3, 1, 10, 0), afternoon, true, "1 Mar, 10:00 AM", "1 mars, 10 h 00"},
        // Across the new year: another year is no yesterday, and says its year.
        {local(2025, 12, 31, 20, 0), newYear, false, "31 December 2025", "31 décembre 2025"},
        {local(2025, 12, 31, 20, 0), newYear, true, "31 Dec 2025, 8:00 PM", "31 déc. 2025, 20 h 00"},
        {local(2024, 3, 12, 14, 5), afternoon, true, "12 Mar 2024, 2:05 PM", "12 mars 2024, 14 h 05"},
        {local(2026, 1, 1, 8, 0), newYear, false, "8:00 AM", "8 h 00"},
        // No date.
        {0, afternoon, true, "", ""},
        {-5, afternoon, false, "", ""},
    };
    for (const auto& c : cases) {
        // The language is read during the call, so it has to be set before each one.
        appearance::currentLanguage = Language::english;
        EXPECT_EQ(ui::when(c.time, c.withTime, c.now), utf8(c.english)) << c.english;
        appearance::currentLanguage = Language::french;
        EXPECT_EQ(ui::when(c.time, c.withTime, c.now), utf8(c.french)) << c.french;
    }
}

TEST_F(Dates, TheClockOfTheComputer) {
    appearance::currentLanguage = Language::english;
    // Leaves out the third argument, so the real clock serves as "now".
    const std::int64_t now = juce::Time::currentTimeMillis();
    EXPECT_EQ(ui::when(now - 1000, true), "Just now");
    // Just after midnight three minutes ago is yesterday, so only the comma common to both forms
    // is checked.
    EXPECT_TRUE(ui::when(now - 3 * 60000, true).contains(", "));
}

TEST_F(Dates, DayAndMonthTexts) {
    const juce::Time first(2025, 2, 1, 10, 0, 0, 0, true);  // months count from 0
    const juce::Time twelfth(2025, 10, 12, 10, 0, 0, 0, true);
    appearance::currentLanguage = Language::french;
    EXPECT_EQ(ui::dateText(first), "1er mars");
    EXPECT_EQ(ui::dateText(twelfth), "12 novembre");
    // Unlike dateText, this form keeps the plain number for the first of the month in French.
    EXPECT_EQ(ui::dayMonthText(first), "1 mars");
    appearance::currentLanguage = Language::english;
    EXPECT_EQ(ui::dateText(first), "1 March");
    EXPECT_EQ(ui::dayMonthText(twelfth), "12 November");
}

TEST(TextHelpers, UpperCase) {
    EXPECT_EQ(ui::textUpper(utf8("déjà vu")), utf8("DÉJÀ VU"));
    // The division sign lies among the lower-case Latin-1 letters, 0x20 above the multiplication
    // sign, so upper-casing by a plain offset would turn one into the other.
    EXPECT_EQ(ui::textUpper(utf8("÷ çà et là")), utf8("÷ ÇÀ ET LÀ"));
    EXPECT_EQ(ui::textUpper("Mon compte"), "MON COMPTE");
    EXPECT_EQ(ui::textUpper(""), "");
}


}  // namespace
