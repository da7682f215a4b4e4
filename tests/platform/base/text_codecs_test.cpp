// The byte and text codecs every layer shares: lenient UTF-8 to UTF-16 and
// back, UTF-16LE bytes, and little-endian numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/little_endian.h"
#include "platform/base/utf16.h"
#include "platform/base/utf8.h"

namespace {

// Each byte that cannot be part of a well-formed sequence becomes its own U+FFFD, and reading
// resumes at the next byte. So C3 followed by "(" gives one replacement and keeps the "(". A
// well-formed sequence joins its payload bits: E2 82 AC is 2<<12 | 2<<6 | 0x2C, which is U+20AC.
// U+1F3B5 lies above U+FFFF and becomes the two units D83C DFB5.
TEST(TextCodecs, Utf8ToUtf16ReadsIllFormedBytesAsReplacements) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"a\xC3\xA9\xE2\x82\xAC", u"a\u00E9\u20AC"},
        {"\xF0\x9F\x8E\xB5", u"\U0001F3B5"},       // a surrogate pair
        {"\xC3(", u"\uFFFD("},                       // a lead without its continuation
        {"\xE2\x82", u"\uFFFD\uFFFD"},               // cut at the end: one per byte
        {"\xC0\x80", u"\uFFFD\uFFFD"},               // an overlong NUL is no NUL
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(platform::utf16Of(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
}

// A replacement takes three bytes, EF BF BD, so the result can be longer than the input: FF FE x
// is three bytes and comes back as seven. The NUL row passes its length explicitly, because a
// plain literal would end at the NUL; a NUL counts as well-formed here.
TEST(TextCodecs, LenientUtf8KeepsWellFormedBytesAndReplacesTheOthers) {
    const struct {
        std::string bytes;
        std::string utf8;
    } cases[] = {
        {"", ""},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
        {"\xC0\n", "\xEF\xBF\xBD\n"},
        {"a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},                   // cut at the end
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // an encoded surrogate
        {"\xFF\xFEx", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::lenientUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
        // Whatever the input, the repaired text must pass the strict check, so callers can hand it
        // to code that accepts strict UTF-8 alone.
        EXPECT_TRUE(platform::isStrictUtf8(platform::lenientUtf8(c.bytes)));
    }
}

TEST(TextCodecs, Utf16ToUtf8ReplacesLoneSurrogates) {
    EXPECT_EQ(platform::utf8Of(u"a\u00E9\U0001F3B5"), "a\xC3\xA9\xF0\x9F\x8E\xB5");
    // A string literal cannot name a surrogate code point, so the lone unit is put into the string
    // by its number.
    EXPECT_EQ(platform::utf8Of(std::u16string{u'x', char16_t(0xD800)}), "x\xEF\xBF\xBD");
    EXPECT_EQ(platform::utf8Of(std::u16string{char16_t(0xDC00), u'y'}), "\xEF\xBF\xBD" "y");
}

// The low byte goes first, so U+20AC is stored as AC 20, and no terminator is added: two
// characters give four bytes. Reading takes pairs until one is zero; in the stored bytes the
// second pair is 00 00, so 0x42 and the unpaired 0x43 behind it do not matter.
TEST(TextCodecs, Utf16LittleEndianBytesStopAtTheFirstNul) {
    const std::vector<std::uint8_t> bytes = platform::utf16LeBytes(u"A\u20AC");
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x41, 0x00, 0xAC, 0x20}));
    const std::vector<std::uint8_t> stored{0x41, 0x00, 0x00, 0x00, 0x42, 0x00, 0x43};
    EXPECT_EQ(platform::utf16FromLeBytes(stored), u"A");
    EXPECT_EQ(platform::utf16FromLeBytes(std::vector<std::uint8_t>{0x41, 0x00, 0x42}), u"A");  // odd byte left
}

// The two strict checks differ on NUL: the same three bytes pass isStrictUtf8 and fail
// isStrictUtf8Text. C0 AF is an overlong form of "/" (0x2F) and must not be read as one.
TEST(TextCodecs, StrictTextRefusesNulAndIllFormedBytes) {
    EXPECT_TRUE(platform::isStrictUtf8Text("caf\xC3\xA9"));
    EXPECT_FALSE(platform::isStrictUtf8Text(std::string("a\0b", 3)));
    EXPECT_FALSE(platform::isStrictUtf8Text("\xC0\xAF"));
    EXPECT_TRUE(platform::isStrictUtf8(std::string("a\0b", 3)));
}

// The put functions append, so the numbers start at offsets 0, 2 and 6 and fill 14 bytes in all.
TEST(TextCodecs, LittleEndianNumbersRoundTrip) {
    std::vector<std::uint8_t> out;
    platform::putLe16(out, 0xBEEF);
    platform::putLe32(out, 0x01020304);
    platform::putLe64(out, 0x1122334455667788ull);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0xEF, 0xBE, 0x04, 0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33,
                                              0x22, 0x11}));
    EXPECT_EQ(platform::readLe16(out.data()), 0xBEEF);
    EXPECT_EQ(platform::readLe32(out.data() + 2), 0x01020304u);
    EXPECT_EQ(platform::readLe64(out.data() + 6), 0x1122334455667788ull);
    // This overwrites the first four bytes in place, across the 16-bit number and half of the
    // 32-bit one, so it has to follow the reads above.
    platform::writeLe32(out.data(), 0xFFFFFFFEu);
    EXPECT_EQ(platform::readLe32(out.data()), 0xFFFFFFFEu);
}

}  // namespace
