// The plug-ins section over fixture trees of the stand-in machine: places,
// depth and bundle rules, editions, duplicate groups, other brands in
// number, and the copies kept in the reserve folders.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "app/diagnostic/sections/sections.h"
#include "support/pe_image_writer.h"
#include "support/version_resources.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;
namespace ts = testing_support;
using Bytes = std::vector<std::uint8_t>;

// A plug-in binary from `company`, with an identity section when a record is given.
std::string binary(const std::u16string& company, const std::string& record = {}) {
    // The company goes into a version block appended after the finished image, and the identity
    // record, when given, into a section of its own. The two can therefore be varied apart, which
    // is what tells the editions from each other in the tests below.
    ts::PeImage image;
    image.sections.push_back({".text", Bytes(600, 0xC3), std::nullopt});
    if (!record.empty()) image.sections.push_back({".svtorva", ts::identityBlock(record), std::nullopt});
    Bytes bytes = ts::buildPeImage(image);
    const Bytes version = ts::versionBlockWithStrings(2, 1, 0, 7, company, u"Plug-in");
    bytes.insert(bytes.end(), version.begin(), version.end());
    return {bytes.begin(), bytes.end()};
}

// Its version, 2.2.0, differs from the numbers 2, 1, 0, 7 that `binary` puts in the version block,
// so a test can tell which of the two the report used.
const std::string sonwickRecord = R"({"productId":"sonwick","version":"2.2.0","buildId":"b-1042","format":"vst3"})";

// The kind comes before the format here, the reverse of the entry's own order, so that the format
// can default to vst3. The last field, the source, is left empty and set afterwards by the test
// that needs it.
d::platform::PlaceEntry place(const std::string& folder, const char* kind, const char* format = "vst3") {
    return {d::File(folder), format, kind, ""};
}

// Anything that is not an array gives an empty vector, so a missing list shows up as a failed
// comparison instead of a crash.
std::vector<std::string> texts(const juce::var& list, const char* key) {
    std::vector<std::string> out;
    if (const auto* items = list.getArray())
        for (const auto& item : *items) out.push_back(d::textOf(item[key]));
    return out;
}

// Tests write a tree of plug-ins, name its folders in `env.pluginFolders` and read the answer as a
// deep copy taken under the section's lock. The walk also leaves results in `env` itself, the own
// plug-in names and their ready flag, which are checked apart.
class PluginsSection : public ProbeTest {
protected:
    juce::var run() {
        d::plugins(env, section);
        const std::lock_guard guard(section.lock);
        return section.data.clone();
    }
};

TEST_F(PluginsSection, WalksPlacesAndKnowsTheMakersCopies) {
    const std::string vst3 = "C:\\Program Files\\Common Files\\VST3\\";
    write(vst3 + "Sonwick.vst3\\Contents\\x86-win\\Sonwick.vst3", binary(u"Harbelle", sonwickRecord));
    write(vst3 + "Former\\Sonwick.vst3", binary(u"T.ORVA yourcompany"));
    // Four folders down is still within the walk's depth and five is past it: Calvenor is expected
    // in the report, Quorvel one level lower is not.
    write(vst3 + "a\\b\\c\\d\\Calvenor.vst3", binary(u""));
    write(vst3 + "a\\b\\c\\d\\e\\Quorvel.vst3", binary(u""));
    write(vst3 + "Kit.bundle\\Hidden.vst3", binary(u"Other"));
    write(vst3 + "Pack.BUNDLE\\Seen.vst3", binary(u"Other"));
    write(vst3 + "Renamed\\Sonwick.vst3", binary(u"Acme"));  // a release row's name from another maker
    ASSERT_EQ(platform::createFolders(vst3 + "Sonwick_beta.vst3"), 0u);  // a bundle with no binary
    write("C:\\Unused\\Sonwick.vst3", binary(u"Harbelle"));
    // Each place tests one rule: a normal folder, the same folder in other letter case, an unused
    // one, one that does not exist, and a network path. The results in `roots` are read by this
    // order.
    env.pluginFolders = {place(vst3.substr(0, vst3.size() - 1), "system-folder"),
                         place("c:\\program files\\common files\\vst3", "user-folder"),
                         place("C:\\Unused", "unused-folder"), place("C:\\Missing", "custom-folder"),
                         place("\\\\studio\\share\\VST3", "found-folder")};
    env.pluginFolders[4].source = "reaper";

    const juce::var data = run();
    // The six are the Sonwick bundle counted once, the copies under Former and Renamed, Calvenor,
    // Seen and the empty Sonwick_beta bundle. Quorvel is too deep and Hidden lies in a bundle that
    // is not entered.
    EXPECT_EQ(jsonOf(data["roots"][0]["count"]), "6");
    EXPECT_EQ(jsonOf(data["roots"][1]["count"]), "0");  // the same folder again: nothing recorded twice
    EXPECT_EQ(jsonOf(data["roots"][3]["count"]), "{\"unreadable\": \"absent\"}");
    // The network path is reported as `protected` and gets no `what`, unlike the missing local
    // folder, which is `absent`.
    EXPECT_EQ(jsonOf(data["roots"][4]["count"]), "{\"unreadable\": \"protected\"}");
    EXPECT_EQ(d::textOf(data["roots"][4]["foundBy"]), "by-reaper");
    EXPECT_FALSE(data["roots"][4].getDynamicObject()->hasProperty("what"));
    EXPECT_EQ(d::textOf(data["roots"][0]["what"]), "is-folder");
    EXPECT_EQ(d::textOf(data["rootHolders"][0]["folder"]), "C:\\Program Files\\Common Files");

    // Current edition first, then former, then former beta; each by walk order.
    EXPECT_EQ(texts(data["ours"], "edition"),
              (std::vector<std::string>{"harbelle", "former", "former", "former", "former-beta"}));
    EXPECT_EQ(texts(data["ours"], "path"),
              (std::vector<std::string>{vst3 + "Sonwick.vst3", vst3 + "a\\b\\c\\d\\Calvenor.vst3", vst3 + "Former\\Sonwick.vst3",
                                        "C:\\Unused\\Sonwick.vst3", vst3 + "Sonwick_beta.vst3"}));
    const juce::var current = data["ours"][0];
    EXPECT_EQ(d::textOf(current["product"]), "sonwick");
    // Taken from the identity record, not from the version block, whose numbers would give
    // 2.1.0.7.
    EXPECT_EQ(d::textOf(current["version"]), "2.2.0");
    EXPECT_EQ(d::textOf(current["buildId"]), "b-1042");
    // The binary lies in a folder called `x86-win`, so the architecture must come from the image
    // itself and not from the path.
    EXPECT_EQ(jsonOf(current["arch"]), "[\"x64\"]");
    // Both types are accepted because a size can come out as a whole number.
    EXPECT_TRUE(current["sizeMb"].isDouble() || current["sizeMb"].isInt());
    EXPECT_TRUE(current["rights"].getDynamicObject()->hasProperty("movable"));
    EXPECT_EQ(d::textOf(current["signature"]), "unsigned");
    // The bundle without a binary is still listed as ours by its name, but with nothing to open it
    // is not readable and its signature is not tried.
    EXPECT_EQ(jsonOf(data["ours"][4]["readable"]), "false");
    EXPECT_EQ(d::textOf(data["ours"][4]["signature"]), "not-checked");

    // The current copy and the former one share a group; the unused folder's copy stays out.
    ASSERT_EQ(data["duplicates"].size(), 1);
    EXPECT_EQ(jsonOf(data["duplicates"][0]["formerAndHarbelle"]), "true");
    EXPECT_EQ(d::textOf(data["duplicates"][0]["product"]), "sonwick");
    EXPECT_EQ(texts(data["duplicates"][0]["copies"], "edition"), (std::vector<std::string>{"former", "harbelle"}));

    // Other brands: the walk entered the bundle named in upper case only, and Acme's copy is Acme's.
    EXPECT_EQ(texts(data["others"]["listAll"], "name"), (std::vector<std::string>{"Seen", "Sonwick"}));
    EXPECT_EQ(texts(data["others"]["listAll"], "brand"), (std::vector<std::string>{"Other", "Acme"}));
    {
        const std::lock_guard guard(env.lock);
        // Names come without extension, sorted and once each, although several copies of Sonwick
        // were found. Acme's copy adds nothing to them.
        EXPECT_EQ(env.ownPluginNames, (std::vector<std::string>{"Calvenor", "Sonwick", "Sonwick_beta"}));
    }
    EXPECT_TRUE(env.ownNamesReady.load());
}

TEST_F(PluginsSection, OtherBrandsAreCountedAndListedWithinCaps) {
    // Written straight into the folder's host side: the machine's path lookup per file would take seconds.
    write("C:\\Others\\P0.vst3", "x");
    const auto othersFolder = machine.host("C:\\Others");
    // Starts at 1 because P0, written above, also created the folder. That makes 4001 files, one
    // more than the list may hold.
    for (int i = 1; i < 4001; ++i) std::ofstream(othersFolder / ("P" + std::to_string(i) + ".vst3")) << "x";
    for (const char* name : {"Z1", "Z2"}) write(std::string("C:\\Brands\\") + name + ".vst3", binary(u"Zed"));
    for (const char* name : {"A1", "A2"}) write(std::string("C:\\Brands\\") + name + ".vst3", binary(u"Alpha"));
    write("C:\\Brands\\Twice\\A1.vst3", binary(u"Alpha"));
    env.pluginFolders = {place("C:\\Others", "system-folder"), place("C:\\Brands", "user-folder")};
    env.options.substituteRoot = d::File("C:\\");  // rights are not probed on a substitute root

    const juce::var others = run()["others"];
    // 4001 files in the first folder and five in the second. The total and the counts by brand
    // cover all of them; only `listAll` stops at 4000 and sets `cut`.
    EXPECT_EQ(jsonOf(others["total"]), "4006");
    EXPECT_EQ(others["listAll"].size(), 4000);
    EXPECT_EQ(jsonOf(others["cut"]), "true");
    EXPECT_EQ(jsonOf(others["brandCount"]), "3");
    // Ordered by count, largest first, with `?` for files that give no company.
    EXPECT_EQ(jsonOf(others["brands"]),
              "[{\"brand\": \"?\", \"count\": 4001}, {\"brand\": \"Alpha\", \"count\": 3}, {\"brand\": \"Zed\", \"count\": 2}]");
    // Only A1 exists in two folders; the other names occur once and form no group.
    ASSERT_EQ(others["otherDuplicates"].size(), 1);
    EXPECT_EQ(d::textOf(others["otherDuplicates"][0]["name"]), "A1");
}

TEST_F(PluginsSection, StopsAtTheDeadlineAndStillPublishesNames) {
    write("C:\\VST3\\Sonwick.vst3", binary(u"Harbelle", sonwickRecord));
    env.pluginFolders = {place("C:\\VST3", "system-folder")};
    // Set before the run, so the walk ends before its first folder: `roots` is not published at
    // all, `ours` is an empty list, and the names are still declared ready, since the flag must
    // not depend on a finished walk.
    env.stop = true;
    const juce::var data = run();
    EXPECT_FALSE(data.getDynamicObject()->hasProperty("roots"));
    EXPECT_EQ(jsonOf(data["ours"]), "[]");
    EXPECT_TRUE(env.ownNamesReady.load());
}

// One moment for the whole test, so that two stamps of one day never fall
// either side of a second.
std::string stamp(int daysAgo) {
    static const std::time_t now = std::time(nullptr);
    // Whole days of 86400 seconds, written in UTC, in the 15-character form that `operationStamp`
    // reads.
    const std::time_t at = now - static_cast<std::time_t>(daysAgo) * 86400;
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", std::gmtime(&at));
    return text;
}

TEST_F(PluginsSection, ReserveFoldersTellKindAndWayBack) {
    // The layout under each reserve is what decides the result. Stamped folders are operations;
    // below them a folder may name what was done (`moved`, `harbelle-2`, `named-1`) and the
    // format. `legacy` is passed over in the first two reserves but counts as an operation in the
    // account's one.
    write("C:\\Kept\\Installs\\" + stamp(2) + "\\moved\\vst3\\Sonwick.vst3", "x");
    write("C:\\Kept\\Installs\\legacy\\Other.dll", "x");
    write("C:\\Kept\\Service\\" + stamp(2) + "\\Calvenor.dll", "x");
    write("C:\\Kept\\Service\\legacy\\Other.dll", "x");
    write("C:\\Kept\\Store\\legacy\\" + stamp(1) + "\\harbelle-2\\vst3\\Sonwick.vst3", "x");
    write("C:\\Kept\\Store\\legacy\\" + stamp(1) + "\\named-1\\clap\\Quorvel.clap", "x");
    write("C:\\Kept\\Store\\legacy\\" + stamp(40) + "\\vst2\\Quorvel.dll", "x");
    // 31 and 29 days lie on either side of the thirty-day limit: the first copy must be `expired`,
    // the second `kept-30-days`.
    write("C:\\Kept\\Account\\" + stamp(31) + "\\Sonwick.vst3", "x");
    write("C:\\Kept\\Account\\" + stamp(29) + "\\Calvenor.dll", "x");
    write("C:\\Kept\\Account\\legacy\\Sonwick.clap", "x");
    // The letter in the date makes this no valid stamp, so the copy has no known age. It is
    // expected as still kept, not as expired.
    write("C:\\Kept\\Account\\2024050a-101010\\Sonwick.aaxplugin", "x");
    // One file more than the 400 a reserve may list. Adding 1000 keeps the names equally long.
    for (int i = 0; i < 401; ++i) write("C:\\Kept\\Many\\" + stamp(3) + "\\P" + std::to_string(1000 + i) + ".vst3", "x");
    env.keptFolders = {{d::File("C:\\Kept\\Installs"), "kept-by-installations"},
                       {d::File("C:\\Kept\\Service"), "kept-by-service"},
                       {d::File("C:\\Kept\\Store\\legacy"), "migration-store-computer"},
                       {d::File("C:\\Kept\\Account"), "reserve-account"},
                       {d::File("C:\\Kept\\Absent"), "migration-store-account"},
                       {d::File("C:\\Kept\\Many"), "kept-by-installations"}};

    d::reserveFolders(env, section);
    const juce::var leftovers = [&] {
        const std::lock_guard guard(section.lock);
        return section.data["leftovers"].clone();
    }();
    // Joins name, kind, way back and format of each copy into one text, so a single comparison
    // also checks the order. A dash stands for a copy that has no format property.
    const auto copies = [&](int reserve) {
        std::string joined;
        if (const auto* items = leftovers[reserve]["copies"].getArray())
            for (const auto& copy : *items)
                joined += d::textOf(copy["name"]) + " " + d::textOf(copy["kind"]) + " " + d::textOf(copy["comesBack"]) + " " +
                          (copy.getDynamicObject()->hasProperty("format") ? d::textOf(copy["format"]) : "-") + "; ";
        return joined;
    };
    // The copy under `legacy` is missing here and the operation count below is 1, so that folder
    // was not read as an operation.
    EXPECT_EQ(copies(0), "Sonwick moved by-hand vst3; ");
    EXPECT_EQ(d::textOf(leftovers[0]["copies"][0]["file"]), stamp(2) + "/moved/vst3/Sonwick.vst3");
    EXPECT_EQ(jsonOf(leftovers[0]["operations"]), "1");
    // No format is given for a `.dll` lying directly under the stamp in the service's reserve,
    // whereas the account's reserve reports the same kind of file as vst2.
    EXPECT_EQ(copies(1), "Calvenor replaced-by-the-service by-hand -; ");
    // The 40-day-old operation comes first and has expired. In the newer one the folder name sets
    // the answer: `harbelle-2` has no way back, `named-1` can be restored in support.
    EXPECT_EQ(copies(2),
              "Quorvel migration expired vst2; Sonwick other-version-after-yes-service no-way-back vst3; Quorvel "
              "unknown-copy-after-yes restore-in-support clap; ");
    EXPECT_EQ(copies(3),
              "Sonwick set-aside-by-replacement kept-30-days aax; Sonwick set-aside-by-replacement expired vst3; "
              "Calvenor set-aside-by-replacement kept-30-days vst2; Sonwick set-aside-by-replacement kept-30-days clap; ");
    // Two valid stamps, `legacy` and the folder with the malformed stamp.
    EXPECT_EQ(jsonOf(leftovers[3]["operations"]), "4");
    // A reserve that does not exist still gets its entry, with the reason in place of the count
    // and no list of copies.
    EXPECT_EQ(jsonOf(leftovers[4]), "{\"holds\": \"migration-store-account\", \"folder\": \"C:\\\\Kept\\\\Absent\", "
                                    "\"count\": {\"unreadable\": \"absent\"}}");
    EXPECT_EQ(jsonOf(leftovers[5]["count"]), "400");
    EXPECT_EQ(leftovers[5]["copies"].size(), 400);
    EXPECT_EQ(jsonOf(leftovers[5]["cut"]), "true");
}

TEST(OperationStamps, FifteenCharactersWithTheDashInTheNinth) {
    // One day and one second after the epoch, read as UTC: 86401 seconds, given in milliseconds.
    EXPECT_EQ(d::operationStamp("19700102-000001"), std::optional<std::int64_t>(86401000));
    EXPECT_EQ(d::operationStamp("1970010a-000001"), std::nullopt);
    EXPECT_EQ(d::operationStamp("19700102_000001"), std::nullopt);
    EXPECT_EQ(d::operationStamp("19700102-0000011"), std::nullopt);
}

}  // namespace
