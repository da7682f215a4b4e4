// The shared text rules of incidents: event times, normalised causes, hex
// codes, the byte cut and the crash signature that merges repeated crashes.
#include "app/reports/incidents/incident_texts.h"

#include <gtest/gtest.h>

namespace {

using namespace torva::nexory::incidents;

TEST(IncidentTexts, EventTimes) {
    const std::int64_t march4 = 1741083630;  // 2025-03-04T10:20:30Z
    const struct {
        const char* text;
        // Zero stands for a refused text. An offset is taken off to reach UTC: 10:20:30+0100 is
        // 09:20:30Z, 3600 seconds earlier, and -05:00 adds 18000. A time without seconds needs no
        // zone and is read as UTC; one with seconds must name its zone. Fractions are dropped, but
        // a point with no digit after it is refused. 2019-12-31T23:59 is a real date in an
        // accepted form and gives 0 all the same.
        std::int64_t seconds;
    } cases[] = {
        {"2025-03-04 10:20:30.1234567Z", march4},
        {"2025-03-04T10:20:30Z", march4},
        {"2025-03-04T10:20:30+0100", march4 - 3600},
        {"2025-03-04T10:20:30-05:00", march4 + 18000},
        {"2025-03-04T10:20:30.5 +02:00", march4 - 7200},
        {"2024-02-29T10:00", 1709200800},
        {"2023-02-29T10:00", 0},
        {"2023-02-30 10:00:00Z", 0},
        {"2019-12-31T23:59", 0},
        {"2025-03-04T10:20:30", 0},         // no zone
        {"2025-03-04T10:20:30+15:00", 0},   // no such zone
        {"2025-03-04T10:20:3", 0},
        {"2025-03-04T10:20:60Z", 0},
        {"2025-03-04T24:00", 0},
        {"2025-03-04T10:20:30.Z", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseEventTime(c.text), c.seconds) << c.text;
}

TEST(IncidentTexts, NormalisedNames) {
    // Capitals become small, with a hyphen where a small letter meets a capital, while a run of
    // capitals stays together. Other signs turn into hyphens, those at the ends go, and the result
    // stops at 64 characters. A text with nothing left gives "unknown", so the name is never
    // empty.
    const struct {
        std::string text, name;
    } cases[] = {
        {"EXC_BAD_ACCESS", "exc-bad-access"}, {"0xc0000005", "0xc0000005"}, {"StackOverflow", "stack-overflow"},
        {"Access Violation", "access-violation"}, {"a..b", "a.b"}, {"-x-", "x"}, {"  ", "unknown"},
        {"", "unknown"}, {std::string(100, 'q'), std::string(64, 'q')}, {"download-failed", "download-failed"},
        {"Disk Full!", "disk-full"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalisedName(c.text), c.name) << c.text;
}

TEST(IncidentTexts, HexCodes) {
    // Leading zeros do not count towards the size, so 16 digits pass when the value fits 32 bits,
    // while 0x1FFFFFFFF needs 33 and is refused. An empty result means no code, which differs from
    // "0x0".
    const struct {
        std::string text, code;
    } cases[] = {
        {"0x00000000C0000005", "0xc0000005"}, {"0x" + std::string(15, '0'), "0x0"}, {"0x0", "0x0"},
        {"0x1FFFFFFFF", ""}, {"0xG1", ""}, {"c0000005", "0xc0000005"}, {"0X12AB0", "0x12ab0"}, {"0x", ""},
        {"0x" + std::string(17, '1'), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(hexCode(c.text), c.code) << c.text;
}

TEST(IncidentTexts, CleanCutKeepsCharactersWhole) {
    // The tab, the line feed and the byte 0x7f each become one space, and a space at the end is
    // not trimmed.
    EXPECT_EQ(cleanCut("a\tb\nc\x7f", 10), "a b c ");
    // "é" is two bytes; a cut inside it moves back before it.
    EXPECT_EQ(cleanCut("abc\xC3\xA9", 4), "abc");
    EXPECT_EQ(cleanCut("abc\xC3\xA9", 5), "abc\xC3\xA9");
    const std::string long300(299, 'x');
    // The last character has three bytes, 302 in all. A plain cut at 300 would keep its first byte
    // alone, so the whole character goes and 299 remain.
    EXPECT_EQ(cleanCut(long300 + "\xE2\x82\xAC", 300).size(), 299u);
}

TEST(IncidentTexts, PlainNames) {
    EXPECT_TRUE(plainName("Ableton Live 12 Suite.exe"));
    EXPECT_TRUE(plainName("Sonwick (x64)+1"));
    EXPECT_FALSE(plainName("Two  spaces.exe"));
    EXPECT_FALSE(plainName("Host\\Path.exe"));
    EXPECT_FALSE(plainName(""));
    EXPECT_FALSE(plainName(std::string(65, 'a')));
}

TEST(IncidentTexts, CrashSignatureIgnoresDatesAndContext) {
    Incident a;
    a.kind = "pluginCrash";
    a.productVersion = "1.4.2";
    a.detail = "plugin Sonwick; module Sonwick.vst3; offset 0x12ab0 | ctx=35:launch";
    Incident b = a;
    b.detail = "plugin Sonwick; module Sonwick.vst3; offset 0x12ab0 | ctx=3:catalog";
    b.at = 12345;
    EXPECT_EQ(crashSignature(a), crashSignature(b));
    // The version is set in after the first part of the detail, so the same offset in another
    // version is another crash. The text from " | ctx=" on is left out.
    EXPECT_EQ(crashSignature(a), "plugin Sonwick|1.4.2; module Sonwick.vst3; offset 0x12ab0");
    b.detail = "plugin Sonwick; module Sonwick.vst3; offset 0x12ac0";
    EXPECT_NE(crashSignature(a), crashSignature(b));

    // A qualifying frame decides, and ends the signature.
    a.frames = {"x", "Sonwick.vst3  #3 +0x12ab0 in render", "Sonwick.vst3  #4 +0x11"};
    // The frame "x" has no module and offset and is passed over. The next one gives its module and
    // its offset without "0x"; the rest of the detail and the frame after it no longer count.
    EXPECT_EQ(crashSignature(a), "plugin Sonwick|1.4.2|Sonwick.vst3+12ab0");
    // An own crash without a version takes the application's.
    Incident own;
    own.kind = "nexoryCrash";
    own.nexoryVersion = "1.0.64";
    own.detail = "app";
    EXPECT_EQ(crashSignature(own), "app|1.0.64");
}

TEST(IncidentTexts, SystemLibrariesIgnoreCase) {
    EXPECT_TRUE(systemFrameFilter("NTDLL.DLL"));
    EXPECT_TRUE(systemFrameFilter("KernelBase.dll"));
    // The whole file name is compared, with its extension.
    EXPECT_FALSE(systemFrameFilter("ntdll"));
}

}  // namespace
