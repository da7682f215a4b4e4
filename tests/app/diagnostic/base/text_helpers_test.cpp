/*
 * Pins down how text is made fit for the report and how report values are built and written as
 * JSON. Text is checked as UTF-8, repaired, shortened and compared byte by byte, and the value
 * builders apply the same repair. The creation time is tested under time zones set by the test
 * itself.
 */
#include "app/diagnostic/base/text_helpers.h"

#include <gtest/gtest.h>

#include "app/diagnostic/base/report_values.h"

namespace {

namespace d = torva::nexory::diagnostic;

TEST(DiagnosticText, CleanTextRepairsWhatTheReportCannotHold) {
    const struct {
        // The NUL case passes its length, since a plain literal would end at the NUL. When the
        // text is not valid UTF-8, even its valid pairs are converted again: C3 A9 becomes C3 83
        // C2 A9.
        std::string in;
        std::string out;
    } cases[] = {
        {"\xE9", "\xC3\xA9"},                             // Latin-1 é
        {std::string("a\0b", 3), "a b"},                  // NUL
        {"line\r\nnext\tcol", "line\nnext\tcol"},         // CR dropped, LF and TAB kept
        {"bell\x07 del\x7F", "bell  del "},
        {"d\xC3\xA9j\xC3\xA0", "d\xC3\xA9j\xC3\xA0"},     // valid UTF-8 stays
        {"ok \xE9 \xC3\xA9", "ok \xC3\xA9 \xC3\x83\xC2\xA9"},  // one bad byte: every high byte is Latin-1
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},          // a surrogate is no UTF-8 either
    };
    for (const auto& c : cases) EXPECT_EQ(d::cleanText(c.in), c.out) << c.in;
}

TEST(DiagnosticText, Utf8Validity) {
    // The rejected limits are close calls: C1 BF would decode to 0x7F, which fits one byte, and F4
    // 90 80 80 to 0x110000, one past the last code point.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9\xE2\x80\xA6\xF0\x9F\x8E\xB5", true},
        {"\xC1\xBF", false},  // two-byte sequences start at 0xC2
        {"\xE2\x80", false},  // cut short
        {"\x80", false},      // a continuation alone
        {"\xF8\x80\x80\x80\x80", false},
        {"\xE0\x80\xAF", false},      // an overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xF5\x80\x80\x80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(d::isValidUtf8(c.text), c.valid) << c.text;
}

TEST(DiagnosticText, ShortenedNeverSplitsACharacter) {
    EXPECT_EQ(d::shortened("abcdef", 6), "abcdef");
    // The limit counts bytes of the kept text only. The ellipsis adds 3, so a limit of 4 returns 7
    // bytes.
    EXPECT_EQ(d::shortened("abcdef", 4), "abcd\xE2\x80\xA6");
    // The cut at 3 falls inside the three bytes of "…" at 2..4.
    EXPECT_EQ(d::shortened("ab\xE2\x80\xA6" "cd", 3), "ab\xE2\x80\xA6");
    // The cut moves back to byte 2, and the expected ellipsis is the added mark, not the original
    // character. The literal is split because c and d would otherwise extend the hex escape.
    EXPECT_EQ(d::shortened("ab\xE2\x80\xA6" "cd", 4), "ab\xE2\x80\xA6");
}

TEST(DiagnosticText, CaseFoldsAsciiOnly) {
    EXPECT_EQ(d::lowerAscii("ABC \xC3\x89t\xC3\xA9 Z"), "abc \xC3\x89t\xC3\xA9 z");
    EXPECT_TRUE(d::containsNoCase("Program FILES", "files"));
    EXPECT_TRUE(d::containsNoCase("anything", ""));
    EXPECT_FALSE(d::containsNoCase("\xC3\x89T\xC3\x89", "\xC3\xA9t"));
    EXPECT_FALSE(d::containsNoCase("ab", "abc"));
}

TEST(ReportValues, BuildersAndTheirJson) {
    EXPECT_EQ(d::textOf(d::textValue("tab\there\nnext")), "tab\there\nnext");
    EXPECT_EQ(d::textOf(d::textValue("\xE9")), "\xC3\xA9");
    EXPECT_EQ(d::toJson(d::linesValue({})), "[]");
    EXPECT_EQ(d::toJson(d::linesValue({"a", "\xE9"})), "[\"a\", \"\xC3\xA9\"]");
    EXPECT_EQ(d::toJson(d::unreadableValue("timeout")), "{\"unreadable\": \"timeout\"}");

    // Setting a field on a value that is no object leaves it unchanged.
    juce::var text("just a text");
    d::setField(text, "key", 1);
    EXPECT_EQ(text.toString(), "just a text");

    juce::var object = d::newObject();
    d::setField(object, "count", 3);
    d::setField(object, "share", 0.25);
    d::setField(object, "count", 4);  // replaced in place
    d::setField(object, "flag", true);
    juce::var list = d::emptyList();
    d::append(list, d::textValue("x"));
    d::setField(object, "list", list);
    EXPECT_EQ(d::toJson(object), "{\"count\": 4, \"share\": 0.25, \"flag\": true, \"list\": [\"x\"]}");
}

TEST(ReportValues, CreatedAtCarriesTheOffset) {
    const juce::String text = d::platform::createdAt();
    // "2026-03-07 14:05:09 +01:00" or "2026-03-07 14:05:09 Z"
    ASSERT_GE(text.length(), 21);
    EXPECT_EQ(text[4], '-');
    EXPECT_EQ(text[10], ' ');
    EXPECT_EQ(text[19], ' ');
    const juce::String offset = text.substring(20);
    EXPECT_TRUE(offset == "Z" || (offset.length() == 6 && (offset[0] == '+' || offset[0] == '-') && offset[3] == ':'))
        << text;

    const char* previous = std::getenv("TZ");
    // Copied because a later setenv may invalidate the pointer; previous then serves only as a
    // null check, keeping unset apart from empty.
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // Months count from 0, so 2 is March. The final true reads the fields as local time, which is
    // why the clock stays 14:05:09 in both zones.
    EXPECT_TRUE(d::platform::createdAt(juce::Time(2026, 2, 7, 14, 5, 9, 0, true)).endsWith(" Z"));
    EXPECT_EQ(d::platform::createdAt(juce::Time(2026, 2, 7, 14, 5, 9, 0, true)), "2026-03-07 14:05:09 Z");
    ::setenv("TZ", "CET-1", 1);
    ::tzset();
    // POSIX zone strings invert the sign: CET-1 lies one hour east, hence +01:00.
    EXPECT_EQ(d::platform::createdAt(juce::Time(2026, 2, 7, 14, 5, 9, 0, true)), "2026-03-07 14:05:09 +01:00");
    if (previous != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

}  // namespace
