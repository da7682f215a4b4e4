// The scan of former editions over a fixture tree: the copies recognised,
// places counted once, and each copy seen but not recognised reported once
// per run with its verdict.
#include "tests/app/migration/migration_rig.h"

#include "app/migration/former_scan.h"

namespace migration_testing {
namespace {

using ScanTest = MigrationTest;

TEST_F(ScanTest, RecognisedCopiesFormatByFormatAndPlaceByPlace) {
    const std::string userVst3 = localAppData + "\\Programs\\Common\\VST3";
    placeBundle(usual("vst3"), "Sonwick.vst3", known("sonwick", "vst3"));
    placeBundle(userVst3, "Quorvel.vst3", known("quorvel", "vst3"));
    placeFile(usual("vst2"), "Calvenor.dll", known("calvenor", "vst2"));
    placeFile(usual("clap"), "Sonwick_beta.clap", known("sonwick-beta", "clap"));
    placeBundle(usual("aax"), "Sonwick.aaxplugin", signedBy(known("sonwick", "aax"), "maker-signer"));

    folders::Settings settings;
    // The chosen vst3 folder is the computer folder spelled otherwise: one place.
    settings.folders["vst3"] = juce::String(platform::asciiLower(usual("vst3")) + "\\");
    const auto copies = mig::scan({testing_support::updatesFolder, localAppData}, settings);
    std::vector<std::string> seen;
    for (const auto& copy : copies)
        seen.push_back(std::string(copy.product->id) + " " + std::string(copy.format->id) + " " + copy.kind.toStdString());
    EXPECT_EQ(seen, (std::vector<std::string>{"sonwick vst3 computer", "quorvel vst3 user", "calvenor vst2 computer",
                                              "sonwick-beta clap computer", "sonwick aax computer"}));
    EXPECT_EQ(copies[0].folder, usual("vst3"));
    EXPECT_EQ(copies[0].path(), usual("vst3") + "\\Sonwick.vst3");
    EXPECT_EQ(mig::binaryOf(copies[0].path(), *copies[0].product, *copies[0].format),
              usual("vst3") + "\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3");
    EXPECT_TRUE(gesturesOf("seen-not-recognised").empty());
}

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

TEST_F(ScanTest, EachCopySeenButNotRecognisedIsReportedOnceWithItsVerdict) {
    const std::string userVst3 = localAppData + "\\Programs\\Common\\VST3";
    placeBundle(userVst3, "Calvenor.vst3", unknownBuild("calvenor", "vst3"));
    ASSERT_EQ(platform::createFolders(userVst3 + "\\Sonwick.vst3\\Contents"), 0u);  // a bundle without its code
    put(usual("clap") + "\\Quorvel.clap", legacy_testing::Bytes(300, 0x41));                         // no image at all
    placeFile(usual("clap"), "Sonwick.clap", current("sonwick", "CLAP"));            // a current edition: silent
    placeBundle(usual("aax"), "Calvenor.aaxplugin", known("calvenor", "aax"));       // not signed by the maker
    othersMayWrite(placeFile(usual("vst2"), "Sonwick.dll", known("sonwick", "vst2")));

    const mig::Roots roots{testing_support::updatesFolder, localAppData};
    EXPECT_TRUE(mig::scan(roots, {}).empty());
    EXPECT_TRUE(mig::scan(roots, {}).empty());  // a second scan reports nothing new

    std::vector<std::string> reports;
    for (const auto& g : gesturesOf("seen-not-recognised"))
        reports.push_back(g.product + " " + g.formats + " " + g.place + " " + g.cause);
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

}  // namespace
}  // namespace migration_testing
