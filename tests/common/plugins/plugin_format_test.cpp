#include "common/plugins/plugin_format.h"

#include <gtest/gtest.h>

namespace {

using namespace torva::nexory::plugins;

TEST(PluginFormatTest, TableLookupAndBinaryPaths) {
    ASSERT_EQ(pluginFormats.size(), 4u);
    EXPECT_EQ(pluginFormats[0].id, "vst3");
    EXPECT_EQ(pluginFormats[3].id, "vst2");
    ASSERT_NE(formatById("aax"), nullptr);
    EXPECT_EQ(formatById("aax")->displayName, "AAX");
    EXPECT_EQ(formatById("VST3"), nullptr);  // ids are case-sensitive
    EXPECT_EQ(formatById("au"), nullptr);
    EXPECT_EQ(formatById(""), nullptr);

    EXPECT_EQ(bundleSubfolderParts(*formatById("vst3")), (std::vector<std::string>{"Contents", "x86_64-win"}));
    EXPECT_EQ(bundleSubfolderParts(*formatById("aax")), (std::vector<std::string>{"Contents", "x64"}));
    EXPECT_TRUE(bundleSubfolderParts(*formatById("clap")).empty());

    EXPECT_EQ(binaryPath("C:\\P\\A.vst3", *formatById("vst3")), "C:\\P\\A.vst3\\Contents\\x86_64-win\\A.vst3");
    EXPECT_EQ(binaryPath("C:\\P\\Foo.aaxplugin", *formatById("aax")),
              "C:\\P\\Foo.aaxplugin\\Contents\\x64\\Foo.aaxplugin");
    EXPECT_EQ(binaryPath("C:\\P\\Foo.clap", *formatById("clap")), "C:\\P\\Foo.clap");
}

TEST(PluginFormatTest, FileNameRule) {
    struct Case {
        const char* name;
        const char* format;
        bool valid;
    };
    const std::string longest = std::string(115, 'a') + ".vst3";  // 120 characters
    const std::vector<Case> cases = {
        {"Foo.vst3", "vst3", true},
        {"Foo Bar (x64) & more_1+2,3-4.vst3", "vst3", true},
        {"Foo.dll", "vst2", true},
        {".vst3", "vst3", false},       // no longer than the extension
        {"Foo.VST3", "vst3", false},    // extension case
        {" Foo.vst3", "vst3", false},
        {".Foo.vst3", "vst3", false},
        {"Foo .vst3", "vst3", false},
        {"Foo..vst3", "vst3", false},
        {"Fo/o.vst3", "vst3", false},
        {"Foé.vst3", "vst3", false},
        {"CON.vst3", "vst3", false},
        {"con .x.vst3", "vst3", false},  // base up to the first dot, spaces trimmed
        {"COM0.dll", "vst2", false},
        {"LPT9.clap", "clap", false},
        {"CONOUT$.dll", "vst2", false},  // "$" is no name character anyway
        {"COM10.dll", "vst2", true},
        {"Foo.clap", "vst3", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidFileName(c.name, *formatById(c.format)), c.valid) << c.name;
    EXPECT_TRUE(isValidFileName(longest, *formatById("vst3")));
    EXPECT_FALSE(isValidFileName("a" + longest, *formatById("vst3")));
}

}  // namespace
