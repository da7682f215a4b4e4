#include <gtest/gtest.h>

#include "platform/base/win_text.h"

namespace {

TEST(WinText, OrdinalComparisonIgnoringCaseFoldsEveryLetterOfTheBasicPlane) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"Harbelle", "HARBELLE", true},
        {"Démarré à", "DÉMARRÉ À", true},
        {"ÿ", "Ÿ", true},             // U+00FF and U+0178
        {"ς", "Σ", true},             // final sigma upper-cases to sigma
        {"ǅ", "Ǆ", true},             // title case maps to its capital
        {"ß", "SS", false},           // a simple mapping never changes the length
        {"e", "é", false},
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // beyond the basic plane: surrogates stay apart
        {"ab", "abc", false},
        {"\xC3", "\xC3", true},       // invalid UTF-8: only the same bytes
        {"\xC3", "\xE3", false},
        {"\xC3\xA9\xFF", "\xC3\x89\xFF", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::equalsOrdinalIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(platform::equalsOrdinalIgnoringCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
    }
}

}  // namespace
