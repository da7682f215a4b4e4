// The look without change: the check phase alone on this computer's facts.
#include "tests/app/install/windows/world_fixture.h"

#include "app/install/plugin_installer.h"

namespace world_testing {
namespace {

class Look : public WorldTest {};

TEST_F(Look, WhatAnInstallWouldFindChangingNothing) {
    ground.reserveFolder = in(userDataFolder(), "Anciennes versions\\account");
    platform::addDrive('D');
    ASSERT_EQ(platform::createFolders("D:\\Audio\\VST3"), 0u);
    ground.chosenFolders["vst3"] = "D:\\Audio\\VST3";

    // Nothing in the way: code 0, and the reserve is not made by a look.
    const replace::Outcome clear = lookOn(ground, sonwickBuild(), {"vst3"}, {});
    EXPECT_EQ(clear.code, 0) << clear.step.cause << " " << clear.step.step;
    EXPECT_TRUE(clear.unknown.empty());
    EXPECT_TRUE(clear.placed.empty());
    EXPECT_EQ(platform::entryKind(ground.reserveFolder), platform::EntryKind::missing);

    // A copy nothing proves ours at the place: it would be asked about.
    placePlugin("D:\\Audio\\VST3", "Sonwick.vst3", "vst3", unknownBuild());
    const replace::Outcome asked = lookOn(ground, sonwickBuild(), {"vst3"}, {});
    EXPECT_EQ(asked.code, 2);
    ASSERT_EQ(asked.unknown.size(), 1u);
    EXPECT_EQ(asked.unknown[0].path, "D:\\Audio\\VST3\\Sonwick.vst3");

    // A migration stops at its refused folder.
    ground.chosenFolders["clap"] = "D:\\Missing\\CLAP";
    replace::Request migration;
    migration.migration = true;
    const replace::Outcome refused =
        lookOn(ground, sonwickBuild({{"vst3", 1000}, {"clap", 1000}}), {"vst3", "clap"}, migration);
    EXPECT_EQ(refused.code, 3);
    EXPECT_EQ(refused.step.format, "clap");
}

TEST_F(Look, ADeliveryWithoutManifestIsNoDelivery) {
    PluginInstaller installer;
    const replace::Outcome none = installer.look(juce::var(), {});
    EXPECT_EQ(none.code, 3);
    EXPECT_EQ(none.step.cause, "no-delivery");
    EXPECT_EQ(none.step.detail, "no delivery for this account");
    EXPECT_FALSE(installer.progress().busy);
}

}  // namespace
}  // namespace world_testing
