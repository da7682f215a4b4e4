/*
 * Checks the rules that compare what is installed with what a build offers. A fixture drives
 * ui::installState through whole situations, and hand-written tables pin down version order and
 * folder equality. The last test sets Installed::hasCopy, which looks at a copy's flags, against
 * ui::hasInstalledCopy, which does not.
 */
#include "app/store/catalogue/install_state.h"

#include <gtest/gtest.h>

#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;

TEST(InstallState, EveryCaseOfTheFixture) {
    const juce::var cases = fixture("install-states.json")["cases"];
    // Stops on an empty or unreadable fixture, where getArray could give null or the loop would
    // pass without checking anything.
    ASSERT_GT(cases.size(), 0);
    for (const auto& entry : *cases.getArray()) {
        SCOPED_TRACE(entry["name"].toString().toStdString());
        // A case either spells out its descriptor or gives a build from which descriptorOf makes
        // one.
        const juce::var descriptor = entry.hasProperty("descriptor") ? entry["descriptor"] : descriptorOf(entry["build"]);
        const ui::InstallState got = ui::installState(installedOf(entry), descriptor);
        const juce::var expect = entry["expect"];
        EXPECT_EQ(got.state, static_cast<int>(expect["state"]));
        if (expect.hasProperty("installedVersion")) EXPECT_EQ(got.installedVersion, expect["installedVersion"].toString());
        if (expect.hasProperty("oldestOlderVersion"))
            EXPECT_EQ(got.oldestOlderVersion, expect["oldestOlderVersion"].toString());
        if (expect.hasProperty("missing")) EXPECT_EQ(got.missing, strings(expect["missing"]));
        if (expect.hasProperty("buildFormats")) EXPECT_EQ(got.buildFormats, strings(expect["buildFormats"]));
        if (expect.hasProperty("keptUnticked")) EXPECT_EQ(got.keptUnticked, strings(expect["keptUnticked"]));
        // The last branch below stands for conflictOnly, so a flag added to this list needs a
        // branch of its own.
        for (const char* flag : {"onlyForeign", "someExcluded", "noWantedFormat", "conflictOnly"}) {
            if (!expect.hasProperty(flag)) continue;
            const bool value = std::string(flag) == "onlyForeign"      ? got.onlyForeign
                               : std::string(flag) == "someExcluded"   ? got.someExcluded
                               : std::string(flag) == "noWantedFormat" ? got.noWantedFormat
                                                                       : got.conflictOnly;
            EXPECT_EQ(value, static_cast<bool>(expect[flag])) << flag;
        }
        // Only the paths of the conflicting copies are compared, and their order counts.
        if (expect.hasProperty("conflicts")) {
            juce::StringArray paths;
            for (const auto& copy : got.conflicts) paths.add(copy.path);
            EXPECT_EQ(paths, strings(expect["conflicts"]));
        }
    }
}

// Parts compare as numbers, so 1.10 is newer than 1.9, and missing parts count as zero. A "+"
// suffix is ignored, while a "-" suffix, an empty part, a seventh part or a nine-digit number
// makes the order invalid.
TEST(InstallState, VersionOrder) {
    const struct {
        const char* a;
        const char* b;
        int order;
        bool valid;
    } cases[] = {
        {"1.2", "1.2.0", 0, true},        {"1.10", "1.9", 1, true},      {"1.9", "1.10", -1, true},
        {"1.2+build7", "1.2", 0, true},   {"1.2-beta", "1.2", 0, false}, {"1.2.3.4.5.6.7", "1.2", 0, false},
        {"1.2.3.4.5.6", "1.2", 1, true},  {"123456789", "1", 0, false},  {"", "1", 0, false},
        {"not a version", "not a version", 0, true},  // equal texts are equal whatever they hold
        {"1..2", "1.2", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const ui::VersionOrder got = ui::orderVersions(c.a, c.b);
        EXPECT_EQ(got.valid, c.valid);
        // In rows marked invalid the order is only a filler and is not compared.
        if (c.valid) EXPECT_EQ(got.order, c.order);
    }
}

// Drive-letter paths match whatever their case, slash direction or trailing separator; other paths
// may differ in the trailing slash but not in case. A shared beginning is not enough, as the Sub
// and VST rows show.
TEST(InstallState, SameFolder) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"C:\\Plugins\\VST3", "C:\\Plugins\\VST3", true},
        {"C:\\Plugins\\VST3", "c:/plugins/vst3/", true},  // one folder, two spellings
        {"C:\\Plugins\\VST3\\", "C:\\Plugins\\VST3", true},
        {"C:\\Plugins\\VST3", "D:\\Plugins\\VST3", false},
        {"C:\\Plugins\\VST3", "C:\\Plugins\\VST3\\Sub", false},
        {"C:\\Plugins\\VST3", "C:\\Plugins\\VST", false},
        {"/Library/Audio/Plug-Ins/VST3/", "/Library/Audio/Plug-Ins/VST3", true},
        {"/Library/Audio/Plug-Ins/VST3", "/library/audio/plug-ins/vst3", false},  // not a Windows path: exact
    };
    for (const auto& c : cases) EXPECT_EQ(ui::sameFolder(c.a, c.b), c.same) << c.a << " | " << c.b;
}

// Each product has one copy: a's is not placed, b's is excluded, and c's names neither flag and
// counts. Only c passes hasCopy, yet a still has an installed copy for the session; d has no copy
// at all.
TEST(InstallState, HasCopyCountsOnlyPlacedCopiesThatCount) {
    ui::Installed installed;
    installed.copies.push_back(copyOf(json(R"({"format": "vst3", "product": "a", "placed": false})")));
    installed.copies.push_back(copyOf(json(R"({"format": "vst3", "product": "b", "excluded": true})")));
    installed.copies.push_back(copyOf(json(R"({"format": "vst3", "product": "c"})")));
    EXPECT_FALSE(installed.hasCopy("a"));
    EXPECT_FALSE(installed.hasCopy("b"));
    EXPECT_TRUE(installed.hasCopy("c"));
    ui::Session session;
    session.installed = installed;
    EXPECT_TRUE(ui::hasInstalledCopy(session, "a"));  // any copy, whatever its flags
    EXPECT_FALSE(ui::hasInstalledCopy(session, "d"));
}

}  // namespace
