// The readers of other hosts' plug-in folder settings, over small fixtures
// and over truncated, binary, oversized and hostile texts.
#include "app/install/windows/daw_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace torva::nexory {
namespace {

// One line per place in list order, so a single comparison covers folders, formats, sources and
// order.
std::string describe(const std::vector<FoundPlace>& list) {
    std::string text;
    for (const auto& place : list) text += place.folder + " | " + place.formats + " | " + place.source + "\n";
    return text;
}

// isNetworkPath hands back the cleaned folder text, or nothing when it refuses. Blanks go both
// outside and inside the quotes, as in "' C:/quoted '". A scheme is refused in either case and
// even without slashes, as "SMB:x" shows. The second argument is the home folder that replaces a
// leading "~"; with none given, "~/plugins" is refused.
TEST(FolderTextCleaning, RefusesNetworkRelativeAndOversizedTexts) {
    const std::optional<std::string> refused;
    const struct {
        std::string text;
        std::optional<std::string> cleaned;
    } cases[] = {
        {"  C:\\VST  ", "C:\\VST"},
        {"\"D:\\More VST\"", "D:\\More VST"},
        {"' C:/quoted '", "C:/quoted"},
        {"/usr/lib/vst", "/usr/lib/vst"},
        {"\\\\server\\plugins", refused},
        {"//server/plugins", refused},
        {"/\\server", refused},
        {"smb://x", refused},
        {"SMB:x", refused},
        {"webdav:x", refused},
        {"file:C:/x", refused},
        {"C:/a://b", refused},
        {"relative\\folder", refused},
        {"C:", refused},
        {"~/plugins", refused},
        {"C:\\tab\there", refused},
        {"C:\\del\x7F", refused},
        {"", refused},
        {"\"\"", refused},
        {"C:\\" + std::string(397, 'a'), "C:\\" + std::string(397, 'a')},
        {"C:\\" + std::string(398, 'a'), refused},
        {"C:\\" + std::string(1600, 'a'), refused},
    };
    for (const auto& c : cases) EXPECT_EQ(isNetworkPath(c.text, ""), c.cleaned) << c.text;
    // 400 code points of two bytes each still pass; the 401st does not.
    std::string accents = "C:\\";
    // Three characters plus 397 make 400 code points in 797 bytes, so a limit counted in bytes
    // would refuse this text.
    for (int i = 0; i < 397; ++i) accents += "\xC3\xA9";
    EXPECT_TRUE(isNetworkPath(accents, ""));
    EXPECT_FALSE(isNetworkPath(accents + "\xC3\xA9", ""));
    EXPECT_EQ(isNetworkPath("~/vst", "/home/user//").value_or("refused"), "/home/user/vst");
    EXPECT_FALSE(isNetworkPath("~user/vst", "/home/user"));
}

TEST(FolderTextCleaning, MergesFormatsInTheFixedOrderAndKeysPlacesIgnoringCase) {
    // Formats are compared as whole words, each kept once and unknown ones dropped, so "vst33"
    // does not count as vst3.
    EXPECT_EQ(mergeFormats("vst3 clap vst3", "au vst2 other"), "vst2 vst3 clap au");
    EXPECT_EQ(mergeFormats("vst33 xvst2", ""), "");
    // The key is lower case with forward slashes and no slash at the end; the bare root "/" must
    // stay, or its key would be empty.
    EXPECT_EQ(placeKey("C:\\Program Files\\VST\\"), "c:/program files/vst");
    EXPECT_EQ(placeKey("/Usr//"), "/usr");
    EXPECT_EQ(placeKey("/"), "/");

    std::vector<FoundPlace> list;
    addFolderText(list, "C:\\VST", "", "vst2", "reaper");
    // This has the same key as the first text, so no second place is made: the formats are joined,
    // while the first spelling and source stay.
    addFolderText(list, "c:/vst/", "", "clap", "ableton");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].formats, "vst2 clap");
    EXPECT_EQ(list[0].source, "reaper");
    // With one place already listed, F0 to F62 fill the list to 64. The names must differ, since
    // equal keys merge and the loop would not end.
    for (int i = 0; list.size() < placesLimit; ++i) addFolderText(list, "D:\\F" + std::to_string(i), "", "vst3", "x");
    addFolderText(list, "E:\\Sixty-fifth", "", "vst3", "x");
    addFolderText(list, "C:\\VST", "", "aax", "x");
    EXPECT_EQ(list.size(), placesLimit);
    // A full list takes nothing more, not even formats of a listed place.
    EXPECT_EQ(list[0].formats, "vst2 clap");
}

TEST(ReaperSettings, ReadsPluginPathsOfTheReaperSectionOnly) {
    // Section and key names match in either case, and a later [reaper] section counts too. The
    // suffix matters: vstpath64 and vstpath_ARM64EC are read but vstpath_other is not, and the
    // bare clap_path is passed over. The empty piece after the last semicolon adds nothing.
    const std::string ini =
        "\xEF\xBB\xBF[audio]\r\nvstpath64=C:\\Elsewhere\r\n"
        "[REAPER]\r\n"
        "  vstpath64 = C:\\VST; D:\\More VST ;\r\n"
        "VSTPath_ARM64EC=\"E:\\Quoted\";'F:\\Single'\n"
        "clap_path_win64=C:\\CLAP\n"
        "clap_path=C:\\NotClap\n"
        "vstpath_other=C:\\Nope\n"
        "[other]\nvstpath=C:\\After\n"
        "[reaper]\nvstpath=G:\\Last";
    EXPECT_EQ(describe(reaperFolders(ini)),
              "C:\\VST | vst2 vst3 | reaper\n"
              "D:\\More VST | vst2 vst3 | reaper\n"
              "E:\\Quoted | vst2 vst3 | reaper\n"
              "F:\\Single | vst2 vst3 | reaper\n"
              "C:\\CLAP | clap | reaper\n"
              "G:\\Last | vst2 vst3 | reaper\n");
}

// Builds the marker, first in four bytes, second and flag in one byte each, a four-byte count and
// the text in UTF-16, low byte first throughout. The count is in UTF-16 units, not bytes: 6 units
// take 12 bytes. Passing count makes a record whose stated length disagrees with its text.
std::string abletonRecord(std::string_view marker, std::uint32_t first, std::uint8_t second, std::uint8_t flag,
                          const std::u16string& text, std::optional<std::uint32_t> count = std::nullopt) {
    std::string bytes(marker);
    const auto u32 = [&bytes](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    u32(first);
    bytes += static_cast<char>(second);
    bytes += static_cast<char>(flag);
    u32(count.value_or(static_cast<std::uint32_t>(text.size())));
    for (const char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

TEST(AbletonSettings, ReadsTheMarkedUtf16FoldersAndPassesOverBrokenRecords) {
    const std::string_view vst2 = std::string_view("\x0FVst2Preferences", 16);
    const std::string_view vst3 = std::string_view("\x0FVst3Preferences", 16);
    // The length is given because the text starts with a zero byte, at which a plain literal would
    // end.
    std::string file = std::string("\x00\x01junk", 6);
    file += abletonRecord(vst3, 3, 1, 1, u"D:\\Live VST3");
    file += abletonRecord(vst2, 3, 0, 1, u"C:\\Live\u00e9 VST");
    // From here on each record is spoilt in one way: first is 256, second is 2, flag is 0, count
    // says 801 for 8 units, and a lone 0xD800 is not valid UTF-16.
    file += abletonRecord(vst2, 256, 0, 1, u"C:\\BadFirst");
    file += abletonRecord(vst2, 1, 2, 1, u"C:\\BadSecond");
    file += abletonRecord(vst2, 1, 0, 0, u"C:\\NotFlagged");
    file += abletonRecord(vst2, 1, 0, 1, u"C:\\Count", 801);
    file += abletonRecord(vst2, 1, 0, 1, std::u16string(u"C:\\Lone") + char16_t(0xD800) + u"x");
    // The last record says it holds more text than the file has.
    file += abletonRecord(vst2, 1, 0, 1, u"C:\\Cut", 200);
    // VST2 comes first although its record is second in the file, so the result is ordered by
    // format and not by position. The single unit 0xE9 comes out as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(describe(abletonFolders(file)),
              "C:\\Live\xC3\xA9 VST | vst2 | ableton\n"
              "D:\\Live VST3 | vst3 | ableton\n");
    // A marker at the very end of the file has no record after it.
    EXPECT_TRUE(abletonFolders(std::string(vst2) + "\x01").empty());
}

TEST(StudioOneSettings, ReadsFileUrlsOfTheUserPathsListOnly) {
    // Both closed lists named userPaths are read. The unclosed one adds nothing, nor do the
    // Attributes element with the same id, the http address and the attribute xurl, which merely
    // ends in url. Percent codes and XML entities are both decoded, which gives the two ampersands
    // in D:/R&D&Co.
    const std::string settings = R"(<?xml version="1.0"?>
<Settings>
  <List x:id="otherPaths"><Url url="file:///C:/Other"/></List>
  <Attributes x:id="userPaths" url="file:///C:/NotAList"/>
  <List x:id="userPaths">
    <Url url="file:///C:/Plug%20ins/VST3"/>
    <Url url="file:///D:/R%26D&amp;Co"/>
    <Url url="http://example.com/x"/>
    <Url xurl="file:///C:/Glued"/>
    <Url url="FILE:///E:/Upper"/>
  </List>
  <List x:id="userPaths"><Url url="file:///F:/Second"/></List>
  <List x:id="userPaths"><Url url="file:///G:/Unclosed
)";
    EXPECT_EQ(describe(studioOneFolders(settings, "vst2 vst3")),
              "C:/Plug ins/VST3 | vst2 vst3 | studio-one\n"
              "D:/R&D&Co | vst2 vst3 | studio-one\n"
              "E:/Upper | vst2 vst3 | studio-one\n"
              "F:/Second | vst2 vst3 | studio-one\n");
    EXPECT_TRUE(studioOneFolders("<List x:id=", "clap").empty());
}

TEST(FlStudioLists, KeepsTheClassesThatNameFormats) {
    // Class 0 gives three formats, 7 gives vst3 and 11 gives clap; 3, a missing class and "00007"
    // give none, and the place is dropped. In [list_2] the class stands before the path, so
    // neither order of the two keys may be relied on. The last section ends with the text, without
    // a line end.
    const std::string lists =
        "[List_0]\npath=C:\\FL All\nplugclass=0\n"
        "[List_1]\npath=C:\\FL Three\nplugclass=7\n"
        "[list_2]\nplugclass=11\npath=C:\\FL Clap\n"
        "[List_3]\npath=C:\\FL Other\nplugclass=3\n"
        "[List_4]\npath=C:\\FL None\n"
        "[List_5]\npath=C:\\FL Long\nplugclass=00007\n"
        "[Other_6]\npath=C:\\FL Section\nplugclass=0\n"
        "[List_7]\npath=\nplugclass=0\n"
        "[List_8]\r\n  PATH = D:\\Last  \r\nPlugClass=0";
    EXPECT_EQ(describe(flStudioLists(lists)),
              "C:\\FL All | vst2 vst3 clap | fl-studio\n"
              "C:\\FL Three | vst3 | fl-studio\n"
              "C:\\FL Clap | clap | fl-studio\n"
              "D:\\Last | vst2 vst3 clap | fl-studio\n");
}

// Readers take any bytes: random, cut at every length, and huge.
TEST(HostileSettings, NoReaderCrashesOrReadsPastItsCaps) {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(31);
    std::string noise(1 << 16, '\0');
    for (char& c : noise) c = static_cast<char>(random() & 0xFF);
    const std::string reaper = "[reaper]\nvstpath=C:\\A;D:\\B\nclap_path_x=C:\\C\n";
    const std::string ableton = abletonRecord(std::string_view("\x0FVst3Preferences", 16), 0, 0, 1, u"C:\\V");
    const std::string studio = "<List x:id=\"userPaths\"><Url url=\"file:///C:/S\"/></List>";
    const std::string fl = "[List_0]\npath=C:\\F\nplugclass=0\n";
    // The results are dropped: each call has only to return on a text that may stop inside a
    // section, a record or a tag.
    for (std::size_t cut = 0; cut <= ableton.size(); ++cut) {
        reaperFolders(reaper.substr(0, std::min(cut, reaper.size())));
        abletonFolders(ableton.substr(0, cut));
        studioOneFolders(studio.substr(0, std::min(cut, studio.size())), "clap");
        flStudioLists(fl.substr(0, std::min(cut, fl.size())));
    }
    EXPECT_LE(reaperFolders(noise).size(), placesLimit);
    EXPECT_LE(abletonFolders(noise).size(), placesLimit);
    EXPECT_LE(studioOneFolders(noise, "vst3").size(), placesLimit);
    EXPECT_LE(flStudioLists(noise).size(), placesLimit);

    // Past 4 MiB nothing is read, and a reader's own list stops at 64 places.
    std::string huge(settingsFileLimit, ' ');
    huge += "\n[reaper]\nvstpath=C:\\Beyond\n";
    EXPECT_TRUE(reaperFolders(huge).empty());
    std::string many = "[reaper]\nvstpath=";
    for (int i = 0; i < 200; ++i) many += "C:\\F" + std::to_string(i) + ";";
    EXPECT_EQ(reaperFolders(many).size(), placesLimit);
    std::string records;
    // Two letters keep the 100 folders apart, from "aa" for 0 through "bb" for 27 to "vd" for 99.
    // One letter would give 26 folders, and the merged list would not reach 64.
    for (int i = 0; i < 100; ++i)
        records += abletonRecord(std::string_view("\x0FVst2Preferences", 16), 0, 0, 1,
                                 u"C:\\P" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                                     std::u16string(1, static_cast<char16_t>(u'a' + i / 26)));
    EXPECT_EQ(abletonFolders(records).size(), placesLimit);
}

}  // namespace
}  // namespace torva::nexory
