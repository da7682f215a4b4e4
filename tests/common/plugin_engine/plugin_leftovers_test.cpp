#include "common/plugin_engine/plugin_leftovers.h"

#include <sys/stat.h>

#include "tests/common/plugin_engine/plugin_test_support.h"
#include "common/plugin_engine/internal/plugin_folders.h"

namespace {

using namespace plugin_testing;

const std::string vst2Place = "C:\\Program Files\\Steinberg\\VstPlugins";
const std::string vst3Place = "C:\\Program Files\\Common Files\\VST3";
const std::string stampA = "01dc2a3b4c5d6e7f-4242";
const std::string stampB = "01dc2a3b4c5d6e80-4242";

class PluginLeftoversTest : public PluginEngineTest {
protected:
    void file(const std::string& path, const std::string& text) { testing_support::writeHostFile(machine.host(path), text); }
};

TEST_F(PluginLeftoversTest, InterruptedPlacementsOfAFileFormat) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // name in the place, content
        std::vector<std::string> lines;
        std::vector<std::string> after;
        const char* binaryContent;  // what Foo.dll holds afterwards, "" for none
    };
    const std::string old = "Foo.dll.harbelle-old-";
    const std::string neu = "Foo.dll.harbelle-new-";
    const std::vector<Case> cases = {
        {"old-name beside its binary", {{"Foo.dll", "new"}, {old + stampA, "former"}},
         {"leftovers-vst2 removed 1"}, {"Foo.dll"}, "new"},
        {"old and new of one stamp, no binary", {{old + stampA, "former"}, {neu + stampA, "new"}},
         {"leftovers-vst2 given-back 1"}, {"Foo.dll"}, "former"},
        // A set-aside original whose new copy never arrived goes back to its name.
        {"old of one stamp, new of another, no binary", {{old + stampA, "former"}, {neu + stampB, "new"}},
         {"leftovers-vst2 given-back 1", "leftovers-vst2 removed 1"}, {"Foo.dll"}, "former"},
        {"a lone old-name, no binary", {{old + stampA, "former"}}, {"leftovers-vst2 given-back 1"}, {"Foo.dll"}, "former"},
        {"a new-name only", {{"Foo.dll", "installed"}, {neu + stampA, "new"}}, {"leftovers-vst2 removed 1"},
         {"Foo.dll"}, "installed"},
        {"an upper-case stamp digit is no leftover", {{neu + "01DC2a3b4c5d6e7f-4242", "x"}}, {},
         {neu + "01DC2a3b4c5d6e7f-4242"}, ""},
        // Only temporaries of this format's files count, new-names as old-names.
        {"a new-name of a file of another kind is no leftover", {{"Foo.txt.harbelle-new-" + stampA, "x"}}, {},
         {"Foo.txt.harbelle-new-" + stampA}, ""},
        {"an empty process id part is no leftover", {{neu + "01dc2a3b4c5d6e7f-", "x"}}, {},
         {neu + "01dc2a3b4c5d6e7f-"}, ""},
    };
    for (const auto& c : cases) {
        (void)platform::removeTree(vst2Place);
        for (const auto& [name, content] : c.files) file(vst2Place + "\\" + name, content);
        log.clear();
        EXPECT_EQ(giveBackLeftovers(seams), c.lines) << c.name;
        EXPECT_EQ(tree(vst2Place), c.after) << c.name;
        if (*c.binaryContent) {
            EXPECT_EQ(read(vst2Place + "\\Foo.dll"), c.binaryContent) << c.name;
        }
        const bool gaveBack = !c.lines.empty() && c.lines.front().find("given-back") != std::string::npos;
        EXPECT_EQ(log == std::vector<std::string>{"former binary given back to its plug-in"}, gaveBack) << c.name;
    }
}

TEST_F(PluginLeftoversTest, BundlesAndRefusals) {
    const std::string inner = vst3Place + "\\Foo.vst3\\Contents\\x86_64-win";
    // A bundle that holds only a new-name file loses the file and then itself.
    file(inner + "\\Foo.vst3.harbelle-new-" + stampA, "new");
    EXPECT_EQ(giveBackLeftovers(seams), std::vector<std::string>{"leftovers-vst3 removed 1"});
    EXPECT_TRUE(tree(vst3Place).empty());

    // A whole bundle set aside, its target back in place: removed.
    file(binaryPath(vst3Place + "\\Bar.vst3", fmt("vst3")), "placed");
    file(binaryPath(vst3Place + "\\Bar.vst3.harbelle-old-" + stampA, fmt("vst3")), "set aside");
    EXPECT_EQ(giveBackLeftovers(seams), std::vector<std::string>{"leftovers-vst3 removed 1"});
    // ... and with its target missing: given back.
    (void)platform::renameNoReplace(vst3Place + "\\Bar.vst3", vst3Place + "\\Bar.vst3.harbelle-old-" + stampB);
    EXPECT_EQ(giveBackLeftovers(seams), std::vector<std::string>{"leftovers-vst3 given-back 1"});
    EXPECT_EQ(read(binaryPath(vst3Place + "\\Bar.vst3", fmt("vst3"))), "placed");

    // A new-name in a bundle whose Contents folder others may write: refused, untouched.
    const std::string leftover = inner + "\\Foo.vst3.harbelle-new-" + stampB;
    file(leftover, "new");
    ASSERT_EQ(::chmod(machine.host(vst3Place + "\\Foo.vst3\\Contents").c_str(), 0777), 0);
    EXPECT_EQ(giveBackLeftovers(seams), std::vector<std::string>{"leftovers-vst3 refused 1"});
    EXPECT_TRUE(platform::fileExists(leftover));
    ASSERT_EQ(::chmod(machine.host(vst3Place + "\\Foo.vst3\\Contents").c_str(), 0755), 0);

    // A new-name that is a folder is refused.
    ASSERT_EQ(platform::createFolders(vst2Place + "\\Foo.dll.harbelle-new-" + stampA), 0u);
    EXPECT_EQ(findLeftovers(fmt("vst2"), vst2Place, PlaceMode::service, seams).refused, 1u);
}

TEST_F(PluginLeftoversTest, CountingOnlyTouchesNothingAndCountsWhatHandlingWould) {
    file(vst2Place + "\\Foo.dll.harbelle-old-" + stampA, "former");
    file(vst2Place + "\\Foo.dll.harbelle-new-" + stampA, "new");  // goes with its former binary
    file(vst2Place + "\\Bar.dll.harbelle-new-" + stampB, "stray");
    ASSERT_EQ(platform::createFolders(vst2Place + "\\Baz.dll.harbelle-new-" + stampA), 0u);
    const auto before = tree(vst2Place);

    const LeftoverCounts counted = findLeftovers(fmt("vst2"), vst2Place, PlaceMode::service, seams, LeftoverWork::countOnly);
    EXPECT_EQ(counted.kept, 2u);
    EXPECT_EQ(counted.refused, 1u);
    EXPECT_EQ(counted.givenBack + counted.removed + counted.firstKeptError, 0u);
    EXPECT_EQ(tree(vst2Place), before);
    EXPECT_TRUE(log.empty());

    const LeftoverCounts handled = findLeftovers(fmt("vst2"), vst2Place, PlaceMode::service, seams);
    EXPECT_EQ(handled.givenBack, 1u);
    EXPECT_EQ(handled.removed, 1u);
    EXPECT_EQ(handled.refused, 1u);
    EXPECT_EQ(read(vst2Place + "\\Foo.dll"), "former");

    // A service place is no place of the account's, counted or handled.
    EXPECT_EQ(findLeftovers(fmt("vst2"), vst2Place, PlaceMode::user, seams, LeftoverWork::countOnly).refused, 0u);
}

TEST_F(PluginLeftoversTest, AtMost64NewNamesPerBundleAndRun) {
    const std::string inner = vst3Place + "\\Foo.vst3\\Contents\\x86_64-win";
    file(inner + "\\Foo.vst3", "binary");
    for (int i = 0; i < 70; ++i) {
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%016x-%d", 0x1000 + i, 7);
        file(inner + "\\Foo.vst3.harbelle-new-" + stamp, "n");
    }
    EXPECT_EQ(giveBackLeftovers(seams), std::vector<std::string>{"leftovers-vst3 removed 64"});
    EXPECT_EQ(giveBackLeftovers(seams), std::vector<std::string>{"leftovers-vst3 removed 6"});
    EXPECT_EQ(tree(inner), std::vector<std::string>{"Foo.vst3"});
}

TEST_F(PluginLeftoversTest, NoFoldersNoLines) {
    EXPECT_TRUE(giveBackLeftovers(seams).empty());
    ASSERT_EQ(platform::createFolders(vst2Place), 0u);
    file(vst2Place + "\\Foo.dll", "installed");
    EXPECT_TRUE(giveBackLeftovers(seams).empty());
}

}  // namespace
