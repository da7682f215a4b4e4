/*
 * Tables of accepted and refused input for four text checks: identifiers, UTF-8, https links and
 * 64-digit hex strings. The checks are independent of each other and keep no state; the rows sit
 * on both sides of each limit, so moving a limit by one breaks a row.
 */
#include "app/core/text_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace torva::nexory;

// One to 96 characters, the first an ASCII letter or digit; dot, underscore and hyphen are
// accepted only after it.
TEST(IsIdentifier, Table) {
    EXPECT_TRUE(isIdentifier("a"));
    EXPECT_TRUE(isIdentifier("9"));
    EXPECT_TRUE(isIdentifier("Zeta.Pro_2-x"));
    EXPECT_TRUE(isIdentifier(std::string(96, 'a')));
    EXPECT_FALSE(isIdentifier(std::string(97, 'a')));
    EXPECT_FALSE(isIdentifier(""));
    EXPECT_FALSE(isIdentifier("-a"));
    EXPECT_FALSE(isIdentifier(".a"));
    EXPECT_FALSE(isIdentifier("_a"));
    EXPECT_FALSE(isIdentifier("a b"));
    EXPECT_FALSE(isIdentifier("a/b"));
    EXPECT_FALSE(isIdentifier("\xC3\xA9t\xC3\xA9"));
    // The explicit length keeps the NUL inside the string. Without it the text would end after "a"
    // and be accepted.
    EXPECT_FALSE(isIdentifier(std::string("a\0b", 3)));
}

TEST(IsUtf8, Table) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},                   // é
        {"\xE2\x82\xAC", true},               // €
        {"\xF0\x9F\x8E\xB5", true},           // U+1F3B5
        {"\xF4\x8F\xBF\xBF", true},           // U+10FFFF
        {"\xF4\x90\x80\x80", false},          // above U+10FFFF
        {"\xC0\x80", false},                  // overlong NUL
        {"\xC1\xBF", false},                  // overlong
        {"\xE0\x80\xAF", false},              // overlong three-byte
        {"\xF0\x8F\xBF\xBF", false},          // overlong four-byte
        {"\xED\xA0\x80", false},              // surrogate
        {"\xED\x9F\xBF", true},               // just below the surrogates
        {"\xEE\x80\x80", true},               // just above them
        {"\x80", false},                      // lone continuation
        {"\xC3", false},                      // missing continuation at the end
        {"\xC3(", false},
        {"\xE2\x82", false},
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {std::string("abc\0\xFF", 5), true},  // a NUL ends the check
    };
    // The bytes are printed escaped, because many rows are not valid text for a failure message.
    for (const Case& c : cases) EXPECT_EQ(isUtf8(c.bytes.data(), c.bytes.size()), c.valid) << testing::PrintToString(c.bytes);
}

// The text is 5 bytes: two letters and a three-byte character. Length 2 stops before that
// character, 4 cuts it and 5 holds it whole. A null pointer is accepted with length 0, so nothing
// may be read in that case.
TEST(IsUtf8, LengthBoundsTheWalk) {
    const std::string bytes = "ab\xE2\x82\xAC";
    EXPECT_TRUE(isUtf8(bytes.data(), 2));
    EXPECT_FALSE(isUtf8(bytes.data(), 4));  // the sequence is cut by the length, not read past it
    EXPECT_TRUE(isUtf8(bytes.data(), 5));
    EXPECT_TRUE(isUtf8(nullptr, 0));
}

TEST(HttpsLinkAllowed, Table) {
    const std::string base = "https://store.example/";
    struct Case {
        std::string link;
        bool allowed;
    };
    // Looser than the address rule for requests: path, query and fragment are optional or free,
    // and "@" or "%" is refused only in the host part. Blanks, control characters and backslashes
    // are refused. The base has 22 characters, so 478 more reach the limit of 500.
    const Case cases[] = {
        {"https://store.example/api/nexory/download/x?y=1#z", true},
        {"https://store.example", true},
        {"https://store.example?x=a@b%20", true},      // "@" and "%" after the host are fine
        {"https://store.example/caf\xC3\xA9", true},
        {"", false},
        {"http://store.example/", false},
        {"HTTPS://store.example/", false},
        {"https://", false},
        {"https:///path", false},
        {"https://?x", false},
        {"https://#x", false},
        {"https://user@store.example/", false},
        {"https://store.example%2f/", false},
        {"https://user@store.example?x", false},
        {"https://store.example/a b", false},
        {"https://store.example/a\tb", false},
        {"https://store.example/a\x7F", false},
        {"https://store.example\\@evil/", false},
        {" https://store.example/", false},
        {base + std::string(500 - base.size(), 'a'), true},
        {base + std::string(501 - base.size(), 'a'), false},
    };
    for (const Case& c : cases) EXPECT_EQ(httpsLinkAllowed(c.link), c.allowed) << c.link;
}

// 22 ASCII characters and 478 two-byte ones are 500 characters but 978 bytes, and the link is
// still accepted. One more character refuses it.
TEST(HttpsLinkAllowed, LengthCountsCharactersNotBytes) {
    const std::string base = "https://store.example/";
    std::string link = base;
    for (std::size_t i = base.size(); i < 500; ++i) link += "\xC3\xA9";
    EXPECT_TRUE(httpsLinkAllowed(link));
    EXPECT_FALSE(httpsLinkAllowed(link + "\xC3\xA9"));
}

// Exactly 64 digits, lower case only: a single "A" in the last place is enough to fail.
TEST(IsHex64, Table) {
    const std::string hex(64, 'a');
    EXPECT_TRUE(isHex64(hex));
    EXPECT_TRUE(isHex64("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(isHex64(std::string(63, 'a')));
    EXPECT_FALSE(isHex64(std::string(65, 'a')));
    EXPECT_FALSE(isHex64(std::string(63, 'a') + "A"));
    EXPECT_FALSE(isHex64(std::string(63, 'a') + "g"));
    EXPECT_FALSE(isHex64(""));
}

}  // namespace
