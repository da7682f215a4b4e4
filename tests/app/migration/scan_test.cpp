// The scan of former editions over a fixture tree: the copies recognised,
// places counted once, and each copy seen but not recognised reported once
// per run with its verdict.
#include "tests/app/migration/migration_rig.h"

#include "app/migration/former_scan.h"
#include "support/version_resources.h"

namespace migration_testing {
namespace {

using ScanTest = MigrationTest;

// The exact list below checks three things at once: which copies are recognised, the order in
// which they come, and that no place is read twice. A vst3 folder counted twice would list Sonwick
// a second time.
TEST_F(ScanTest, RecognisedCopiesFormatByFormatAndPlaceByPlace) {
    const std::string userVst3 = localAppData + "\\Programs\\Common\\VST3";
    // The last argument selects the release, and here it shows as the middle number: 4 gives
    // 1.4.0, 11 gives 1.11.0, and leaving it out gives 1.0.0.
    placeBundle(usual("vst3"), "Sonwick.vst3", known("sonwick", "vst3", 4));
    placeBundle(userVst3, "Quorvel.vst3", known("quorvel", "vst3"));
    placeFile(usual("vst2"), "Calvenor.dll", known("calvenor", "vst2", 11));
    placeFile(usual("clap"), "Sonwick_beta.clap", known("sonwick-beta", "clap", 2));
    placeBundle(usual("aax"), "Sonwick.aaxplugin", signedBy(known("sonwick", "aax"), "maker-signer"));

    folders::Settings settings;
    // The chosen vst3 folder is the computer folder spelled otherwise: one place.
    settings.folders["vst3"] = juce::String(platform::asciiLower(usual("vst3")) + "\\");
    const auto copies = mig::scan({testing_support::updatesFolder, localAppData}, settings);
    std::vector<std::string> seen;
    for (const auto& copy : copies)
        seen.push_back(std::string(copy.product->id) + " " + std::string(copy.format->id) + " " + copy.kind.toStdString() +
                       " " + copy.version.toStdString());
    // Each release's version comes from its binary: inside the bundle, or the file itself.
    EXPECT_EQ(seen, (std::vector<std::string>{"sonwick vst3 computer 1.4.0", "quorvel vst3 user 1.0.0",
                                              "calvenor vst2 computer 1.11.0", "sonwick-beta clap computer 1.2.0",
                                              "sonwick aax computer 1.0.0"}));
    EXPECT_EQ(copies[0].folder, usual("vst3"));
    EXPECT_EQ(copies[0].path(), usual("vst3") + "\\Sonwick.vst3");
    // A bundle's path names a folder, so the version has to be read from the binary inside its
    // Contents folder, which bears the same file name as the bundle.
    EXPECT_EQ(mig::binaryOf(copies[0].path(), *copies[0].product, *copies[0].format),
              usual("vst3") + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3");
    // Only copies that were refused are reported, so a run in which everything is recognised must
    // leave no such gesture.
    EXPECT_TRUE(gesturesOf("seen-not-recognised").empty());
}

// Both files are known releases, so only the place decides. Calvenor in the usual folder must stay
// unseen once another vst2 folder is chosen, and the copy that is found carries the kind "chosen"
// instead of "computer".
TEST_F(ScanTest, AChosenVst2FolderReplacesTheComputerOne) {
    placeFile(usual("vst2"), "Calvenor.dll", known("calvenor", "vst2"));
    const std::string chosen = "C:\\Audio\\VST2";
    placeFile(chosen, "Quorvel.dll", known("quorvel", "vst2"));
    folders::Settings settings;
    settings.enabled = true;
    settings.folders["vst2"] = juce::String(chosen);
    const auto copies = mig::scan({testing_support::updatesFolder, localAppData}, settings);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].product->id, "quorvel");
    EXPECT_EQ(copies[0].kind, "chosen");
}

// Six copies are placed and five reports expected, each refused for a different cause. The current
// edition gives neither a result nor a report.
TEST_F(ScanTest, EachCopySeenButNotRecognisedIsReportedOnceWithItsVerdict) {
    const std::string userVst3 = localAppData + "\\Programs\\Common\\VST3";
    placeBundle(userVst3, "Calvenor.vst3", unknownBuild("calvenor", "vst3"));
    ASSERT_EQ(platform::createFolders(userVst3 + "\\Sonwick.vst3\\Contents"), 0u);  // a bundle without its code
    put(usual("clap") + "\\Quorvel.clap", legacy_testing::Bytes(300, 0x41));                         // no image at all
    placeFile(usual("clap"), "Sonwick.clap", current("sonwick", "CLAP"));            // a current edition: silent
    // The build itself is known. The first test places an aax copy with a signer and has it
    // recognised, so the missing signature alone makes the difference here.
    placeBundle(usual("aax"), "Calvenor.aaxplugin", known("calvenor", "aax"));       // not signed by the maker
    // This is a known build too, refused because of who may write to it: recognising the bytes is
    // not enough when others could change them afterwards.
    othersMayWrite(placeFile(usual("vst2"), "Sonwick.dll", known("sonwick", "vst2")));

    const mig::Roots roots{testing_support::updatesFolder, localAppData};
    EXPECT_TRUE(mig::scan(roots, {}).empty());
    // The two calls share nothing through their arguments, so what was already reported is
    // remembered outside them, for the length of the run.
    EXPECT_TRUE(mig::scan(roots, {}).empty());  // a second scan reports nothing new

    std::vector<std::string> reports;
    for (const auto& g : gesturesOf("seen-not-recognised"))
        reports.push_back(g.product + " " + g.formats + " " + g.place + " " + g.cause);
    // Sorting keeps the comparison about which reports exist and not about the order in which the
    // folders were read.
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "calvenor aax computer aax-without-the-publisher-signature",
                           "calvenor vst3 user version-not-in-the-table",
                           "quorvel clap computer unreadable",
                           "sonwick vst2 computer folder-others-may-change",
                           "sonwick vst3 user not-a-plain-copy",
                       }));
    const auto all = gesturesOf("seen-not-recognised");
    const auto calvenor = std::find_if(all.begin(), all.end(), [](const Gesture& g) { return g.formats == "vst3"; });
    ASSERT_NE(calvenor, all.end());
    EXPECT_EQ(calvenor->result, "left");
    EXPECT_EQ(calvenor->from, "migration-scan");
    EXPECT_TRUE(juce::String(calvenor->detail).startsWith("a sold edition, ")) << calvenor->detail;
}

TEST_F(ScanTest, TheVersionOfAFileComesFromItsVersionResource) {
    using Strings = std::vector<std::pair<std::u16string, std::u16string>>;
    // The text wins when it is short and holds only digits and dots after trimming. Otherwise the
    // first three fixed numbers are used, so 3, 0, 1, 9 gives "3.0.1". Fixed numbers that are all
    // zero count as no version, and 65535 is the largest value such a 16-bit part can hold.
    const struct {
        const char* what;
        std::vector<std::uint8_t> block;
        const char* version;
    } rows[] = {
        {"product version text", testing_support::releaseVersionBlock(1, 4, 0, 0, {{u"ProductVersion", u"1.4.0"}}), "1.4.0"},
        {"text trimmed", testing_support::releaseVersionBlock(0, 0, 0, 0, {{u"ProductVersion", u" 2.1 "}}), "2.1"},
        {"text not only digits and dots",
         testing_support::releaseVersionBlock(1, 2, 3, 4, {{u"ProductVersion", u"1.2.3 beta"}}), "1.2.3"},
        {"text too long", testing_support::releaseVersionBlock(3, 0, 1, 9, {{u"ProductVersion", std::u16string(25, u'1')}}),
         "3.0.1"},
        {"fixed part only", testing_support::releaseVersionBlock(7, 65535, 2, 1, Strings{}), "7.65535.2"},
        {"no version at all", testing_support::releaseVersionBlock(0, 0, 0, 0, Strings{}), ""},
        {"no block", {}, ""},
    };
    int n = 0;
    for (const auto& row : rows) {
        // Filler comes before the block, so the version has to be found inside the file and not at
        // its start. For the last row the filler is all there is.
        legacy_testing::Bytes bytes(300, 0x41);
        bytes.insert(bytes.end(), row.block.begin(), row.block.end());
        // Each row gets a file name of its own, so no row can be answered from the content of an
        // earlier one.
        const std::string file = "C:\\Versions\\" + std::to_string(n++) + ".dll";
        put(file, bytes);
        EXPECT_EQ(mig::fileVersion(file), row.version) << row.what;
    }
    // An empty path and a file that does not exist both give an empty version, the same answer as
    // a file without a block.
    EXPECT_EQ(mig::fileVersion(""), "");
    EXPECT_EQ(mig::fileVersion("C:\\Versions\\none.dll"), "");
}

}  // namespace
}  // namespace migration_testing
