// The inventory of the maker's plug-ins in the folders the installer knows.
#include "tests/app/install/windows/world_fixture.h"

#include "app/install/installed_copies.h"

#include <algorithm>
#include <map>

namespace world_testing {
namespace {

class InstalledCopies : public WorldTest {};

TEST_F(InstalledCopies, OnlyCompletePluginsOfTheirOwnFormatAreListed) {
    placePlugin(usual("vst3"), "Sonwick.vst3", "vst3", current("vst3"));
    // A bundle whose inner folder is a link is no plug-in of ours.
    ASSERT_EQ(platform::createFolders("C:\\Elsewhere\\x86_64-win"), 0u);
    put("C:\\Elsewhere\\x86_64-win\\Linked.vst3", current("vst3"));
    ASSERT_EQ(platform::createFolders(in(usual("vst3"), "Linked.vst3\\Contents")), 0u);
    ASSERT_EQ(platform::createSymbolicLink(in(usual("vst3"), "Linked.vst3\\Contents\\x86_64-win"),
                                           "C:\\Elsewhere\\x86_64-win"),
              0u);
    // A VST2 file whose identity says VST3.
    put(in(usual("vst2"), "Sonwick.dll"), current("vst3"));
    // A chosen folder that is the usual one by another spelling is scanned once.
    platform::addDrive('D');
    placePlugin("D:\\Chosen", "Sonwick.clap", "clap", current("clap"));
    folders::Settings settings;
    settings.folders["vst3"] = juce::String(plugins::usualFolders("vst3")).toUpperCase();
    settings.folders["clap"] = "D:\\Chosen";
    settings.folders["vst2"] = "relative\\VST2";

    const auto copies = installedCopiesByFormat(nullptr, settings);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].path.toStdString(), in(usual("vst3"), "Sonwick.vst3"));
    EXPECT_EQ(copies[0].productId, "Sonwick");
    EXPECT_EQ(copies[0].version, "2.0.0");
    EXPECT_EQ(copies[1].format, "clap");
    EXPECT_EQ(scanFormatFolders(*plugins::formatById("vst3"), settings).size(), 1u);
    EXPECT_EQ(scanFormatFolders(*plugins::formatById("vst2"), settings).size(), 1u);

    // Switched off, chosen folders are still scanned but nothing goes there.
    EXPECT_EQ(placesByFormat(settings).at("clap"), usual("clap"));
    settings.enabled = true;
    EXPECT_EQ(placesByFormat(settings).at("clap"), "D:\\Chosen");
    EXPECT_EQ(placesByFormat(settings).at("aax"), usual("aax"));

    const std::atomic<bool> stop{true};
    EXPECT_TRUE(installedCopiesByFormat(&stop, settings).empty());
}

// A copy whose identity reads but whose signature no longer checks (its
// bytes changed after signing, or never signed) is damaged; another
// publisher's valid signature is not.
TEST_F(InstalledCopies, CopiesWhoseSignatureFailsAreDamaged) {
    placePlugin(usual("vst3"), "Sonwick.vst3", "vst3", current("vst3"));
    // One byte of its code changed after signing; its identity still reads.
    Bytes tampered = current("clap");
    const auto code = std::search_n(tampered.begin(), tampered.end(), 32, std::uint8_t{0xC3});
    ASSERT_NE(code, tampered.end());
    *(code + 8) = 0x90;
    placePlugin(usual("clap"), "Sonwick.clap", "clap", tampered);
    placePlugin(usual("vst2"), "Sonwick.dll", "vst2",
                testing_support::pluginImage("Sonwick", "2.0.0", "b2", std::string(plugins::formatById("vst2")->displayName)));
    placePlugin(usual("aax"), "Sonwick.aaxplugin", "aax", current("aax", "2.0.0", "b2", "Sonwick", "foreign-signer"));

    std::map<std::string, bool> damaged;
    for (const auto& copy : installedCopiesByFormat(nullptr, {})) damaged[copy.format.toStdString()] = copy.damaged;
    EXPECT_EQ(damaged, (std::map<std::string, bool>{{"aax", false}, {"clap", true}, {"vst2", true}, {"vst3", false}}));

    // The same file passes again, checked once; a file rewritten is checked anew.
    placePlugin(usual("clap"), "Sonwick.clap", "clap", current("clap"));
    for (const auto& copy : installedCopiesByFormat(nullptr, {}))
        if (copy.format == "clap") EXPECT_FALSE(copy.damaged);
}

}  // namespace
}  // namespace world_testing
