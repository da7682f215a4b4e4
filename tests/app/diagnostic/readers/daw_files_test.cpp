/*
 * Feeds small made-up DAW files to the readers that look for blocked or failed plug-ins, and to
 * the line splitter. A reader's result has two parts that count differently: count covers each
 * entry that qualifies, whoever made it, while names holds just the makers' own. The second
 * argument adds plug-in names to those the readers know themselves.
 */
#include "app/diagnostic/readers/daw_files.h"

#include <gtest/gtest.h>

namespace {

namespace d = torva::nexory::diagnostic;
using Names = std::vector<std::string>;

TEST(DawFileReaders, BlockListNamesEveryBundleAndKeepsTheMakers) {
    const std::string blocklist =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<VST3BlockList>\r\n"
        "  <Plugin path=\"C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3\"/>\r\n"
        "  <Plugin path=\"C:\\Program Files\\Common Files\\VST3\\Other Verb.vst3\"/>\r\n"
        "  <Plugin path=\"C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3\"/>\r\n"
        "  <Plugin path=\"C:\\Program Files\\Common Files\\VST3\\My Reverb X.vst3\"/>\r\n"
        "</VST3BlockList>";
    // Sonwick is named though only "My Reverb" is passed in. "Other Verb" adds to the count alone,
    // and the two Sonwick entries give one name.
    const auto found = d::ownPluginsInText(blocklist, {"My Reverb"});
    EXPECT_EQ(found.count, 4);
    // The first line's bundle begins after the last separator before ".vst3".
    EXPECT_EQ(found.names, (Names{"My Reverb X.vst3", "Sonwick.vst3"}));
}

TEST(DawFileReaders, ScanDatabaseKeepsFailedScansWithTheirStatus) {
    const std::string database =
        "# plug-in scan database\n"
        "1,\"C:\\VST3\\Sonwick.vst3\",1700000000,4096,failed,x\n"
        "2,\"C:\\VST3\\Calvenor.vst3\",1700000000,4096,ok,x\n"
        "3,\"C:\\VST3\\Other.vst3\",1700000000,4096,timeout\n"
        "4,\"C:\\VST3\\Quorvel.vst3\",1700000000,4096,\n"
        "5,\"C:\\VST3\\Sonwick.vst3\",1,2,failed\n"
        "x,\"C:\\VST3\\Pellimar.vst3\",1,2,failed\n"
        "6,\"C:\\Windows\\system.dll\",1,2,failed\n";
    const auto found = d::ownPluginsInScanList(database, {});
    // Rows 1, 3 and 5 count. Rows 1 and 5 differ in time and size but give the same text, so one
    // name remains.
    EXPECT_EQ(found.count, 3);  // not "ok", not empty, numbered, naming a plug-in
    EXPECT_EQ(found.names, Names{"Sonwick.vst3 (failed)"});
}

TEST(DawFileReaders, PluginListKeepsFailedAndCrashedEntriesInFileOrder) {
    const std::string list =
        "[vstcache]\n"
        "Sonwick.dll=<!>\n"
        "reasonable.dll=00A1B2C3,12345,Reasonable (Someone)\n"
        "VST3i: Calvenor (Harbelle)=<failed>\n"
        "Other.dll=12345678,<CRASHED>\n"
        "Quorvel.dll=<CRASHED>\n"
        "Calvenor.dll=crashed\n"
        "Sonwick.dll=<!>\n"
        "no equals sign here\n";
    const auto found = d::ownPluginsInPluginList(list, {});
    // The status needs its angle brackets, so "Calvenor.dll=crashed" is passed over. Unlike the
    // block list, a repeated entry is named again.
    EXPECT_EQ(found.count, 5);
    EXPECT_EQ(found.names, (Names{"Sonwick.dll", "VST3i: Calvenor (Harbelle)", "Quorvel.dll", "Sonwick.dll"}));
}

TEST(DawFileReaders, LinesSplitAtLineFeedsOnly) {
    // A carriage return goes only when a line feed follows it directly, so the last "d\r" keeps
    // its own.
    EXPECT_EQ(d::textLines("a\r\nb\rc\n\nd\r"), (std::vector<std::string_view>{"a", "b\rc", "", "d\r"}));
    EXPECT_TRUE(d::textLines("").empty());
}

}  // namespace
