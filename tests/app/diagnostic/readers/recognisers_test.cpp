/*
 * Checks the text matching that turns executable names, process names and module paths into DAW
 * rows, process kinds and product bundles. The cases are literals handed straight to the
 * functions, mostly in tables of input and expected answer, where a null or empty expectation
 * means that nothing must be recognised. The near misses matter as much as the hits: they fix
 * where a prefix stops matching and which rule is asked first.
 */
#include "app/diagnostic/readers/recognisers.h"

#include <gtest/gtest.h>

namespace {

namespace d = torva::nexory::diagnostic;

// Position counts as well as size. Rows 13 and 14 hold two bundle ids that differ in their first
// part, in that order, so a row inserted or moved before them fails here.
TEST(DawRecognition, TableHoldsThirtyRowsInLookupOrder) {
    const auto& table = d::dawTable();
    ASSERT_EQ(table.size(), 30u);
    EXPECT_EQ(table.front().id, "live");
    EXPECT_EQ(table[13].bundleId, "com.propellerheads.reason");
    EXPECT_EQ(table[14].bundleId, "se.propellerheads.reason");
    EXPECT_EQ(table.back().id, "aceStudio");
    EXPECT_EQ(&d::dawTable(), &table);  // built once
}

// Folders are dropped with either slash and case is ignored. After a known name, a number may
// follow with or without a space ("Cubase13.exe", "Cubase 13.exe"), but other letters make it a
// different program ("CubaseLE.exe", "MPCStudio.exe").
TEST(DawRecognition, ExecutableNames) {
    const struct {
        const char* name;
        const char* id;  // nullptr: no row
    } cases[] = {
        {"C:\\ProgramData\\Ableton\\Live 12 Suite\\Program\\Ableton Live 12 Suite.exe", "live"},
        {"FL64.exe", "flstudio"},
        {"FL64 (scaled).exe", "flstudio"},
        {"fl.EXE", "flstudio"},
        {"FLEngine.exe", nullptr},
        {"fl studio.exe", nullptr},
        {"Cubase13.exe", "cubase"},
        {"Cubase 13.exe", "cubase"},
        {"CubaseLE.exe", nullptr},
        {"reaper", nullptr},  // not an executable name
        {"C:/Program Files/REAPER (x64)/reaper.exe", "reaper"},
        {"Logic Pro.exe", nullptr},  // no Windows executable to recognise
        {"Studio One.exe", "studioone"},
        {"Reason.exe", "reason"},
        {"MPC.exe", "mpc"},
        {"MPCStudio.exe", nullptr},
        {".exe", nullptr},
    };
    for (const auto& c : cases) {
        const d::DawInfo* row = d::dawByExe(c.name);
        // The message reads row->id, which is evaluated only when the expectation fails, so when
        // row is not null.
        if (c.id == nullptr)
            EXPECT_EQ(row, nullptr) << c.name << " gave " << row->id;
        else if (row == nullptr)
            ADD_FAILURE() << c.name << " gave no row";
        else
            EXPECT_EQ(row->id, c.id) << c.name;
    }
}

TEST(DawRecognition, ProcessKinds) {
    const struct {
        const char* name;
        // With true a DAW is looked for by executable name; with false by the start of the plain
        // process name, so "Live 12" is found through its prefix.
        bool byExe;
        const char* kind;  // nullptr: nothing of interest
        // A DAW is shown under its table name ("Live 12" becomes "Ableton Live"), while the other
        // kinds keep the name they were given, extension included.
        const char* shownName;
    } cases[] = {
        {"REAPER.exe", true, "reaper", "REAPER"},
        {"REAPER.exe", false, nullptr, ""},  // "." after the prefix, and nothing later applies
        {"REAPER", false, "reaper", "REAPER"},
        {"Live 12", false, "live", "Ableton Live"},
        {"Harbelle Nexory Probe.exe", true, nullptr, ""},  // a test program comes first
        {"TorvaNexory.exe", true, "nexory", "TorvaNexory.exe"},
        {"Harbelle Nexory", false, "nexory", "Harbelle Nexory"},
        {"VstScanner64.exe", true, "host", "VstScanner64.exe"},
        {"MyPlugInScanService.exe", true, "host", "MyPlugInScanService.exe"},
        {"Bitwig PluginHost X64.exe", true, "host", "Bitwig PluginHost X64.exe"},
        {"Sonwick Standalone.exe", true, "ours", "Sonwick Standalone.exe"},
        {"notepad.exe", true, nullptr, ""},
        {"nexoryDiagnosticTests", false, nullptr, ""},
    };
    for (const auto& c : cases) {
        const auto kind = d::hostProcessKind(c.name, c.byExe);
        if (c.kind == nullptr) {
            EXPECT_FALSE(kind.has_value()) << c.name << " gave " << kind->kind;
            continue;
        }
        // Leaves the test at once, because the lines below dereference the optional.
        ASSERT_TRUE(kind.has_value()) << c.name;
        EXPECT_EQ(kind->kind, c.kind) << c.name;
        EXPECT_EQ(kind->name, c.shownName) << c.name;
        // The three flags exclude each other: as integers they must add up to 1, so a process
        // marked both DAW and host would give 2.
        EXPECT_EQ(int(kind->daw) + int(kind->host) + int(kind->ours), 1) << c.name;
        EXPECT_EQ(kind->host, std::string(c.kind) == "host") << c.name;
    }
}

// The ".exe" ending is optional for a test program. The product's own executables must stay out,
// since hostProcessKind gives nothing for a test program.
TEST(DawRecognition, OwnTestPrograms) {
    EXPECT_TRUE(d::ownTestProgram("platform_process_probe"));
    EXPECT_TRUE(d::ownTestProgram("NexoryAppTests.exe"));
    EXPECT_TRUE(d::ownTestProgram("nexory-installer-preview"));
    EXPECT_FALSE(d::ownTestProgram("nexory.exe"));
    EXPECT_FALSE(d::ownTestProgram("TorvaNexory.exe"));
}

TEST(ProductRecognition, KeysArePrefixesOfTheText) {
    EXPECT_TRUE(d::productKeys("Sonwick.vst3", {}));
    EXPECT_TRUE(d::productKeys("TORVANEXORYAGENT.EXE", {}));
    EXPECT_FALSE(d::productKeys("SomeSonwickTool", {}));
    EXPECT_FALSE(d::productKeys("C:\\VST3\\Sonwick.vst3", {}));  // a path is cut to its name first
    // Extra keys are written in lower case and compared with the text whatever its case. The text
    // has to start with the key: "My Rev" is shorter than "my reverb x" and fails.
    EXPECT_TRUE(d::productKeys("My Reverb X64", {"my reverb x"}));
    EXPECT_FALSE(d::productKeys("My Rev", {"my reverb x"}));
    // An empty key is a prefix of any text, so honouring it would claim every file as a product.
    EXPECT_FALSE(d::productKeys("anything", {""}));

    EXPECT_TRUE(d::ownBundlePrefix("COM.TORVA.SONWICK"));
    EXPECT_FALSE(d::ownBundlePrefix("com.torvax.thing"));
    EXPECT_TRUE(d::ownBundlePrefix("com.harbellex"));  // no final dot in that prefix
    EXPECT_FALSE(d::ownBundlePrefix("org.harbelle"));
}

// The answer is the name of the bundle folder, not of the module inside it:
// ".../Old.vst/Contents/MacOS/Old" gives "Old.vst". A plain DLL counts when it lies in a VST
// folder, and ntdll.dll under System32 gives empty text.
TEST(ProductRecognition, PluginBundleOfAModulePath) {
    const struct {
        const char* path;
        const char* plugin;
    } cases[] = {
        {"C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3\\Contents\\x86_64-win\\Sonwick.vst3", "Sonwick.vst3"},
        {"C:\\Plugins\\Both.clap\\inner\\Other.VST3\\x.dll", "Other.VST3"},  // ".vst3" decides whatever its place
        {"/Library/Audio/Plug-Ins/VST/Old.vst/Contents/MacOS/Old", "Old.vst"},
        {"/Library/Audio/Plug-Ins/Components/Verb.component/Contents/MacOS/Verb", "Verb.component"},
        {"C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins\\Calvenor.aaxplugin\\Contents\\x64\\Calvenor.aaxplugin",
         "Calvenor.aaxplugin"},
        {"C:\\Program Files\\VSTPlugins\\Quorvel.dll", "Quorvel.dll"},
        {"D:\\Audio\\VST\\Fenwidge.dll", "Fenwidge.dll"},
        {".vst3", ".vst3"},
        {"C:\\Windows\\System32\\ntdll.dll", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(d::pluginPathOf(c.path), c.plugin) << c.path;
}

TEST(ProductRecognition, SmallTextOperations) {
    EXPECT_TRUE(d::startsWithNoCase("Steinberg Cubase 13", "steinberg cubase"));
    EXPECT_FALSE(d::startsWithNoCase("Steinberg", "Steinberg"));  // the prefix is lower case
    EXPECT_FALSE(d::startsWithNoCase("st", "steinberg"));
    EXPECT_EQ(d::fileNameOf("C:\\a/b\\c.exe"), "c.exe");
    EXPECT_EQ(d::fileNameOf("plain"), "plain");
    EXPECT_EQ(d::textBetween("a='1' b='2'", "b='", "'"), "2");
    // Without the closing mark the answer is empty, not the rest of the text.
    EXPECT_EQ(d::textBetween("a='1", "a='", "'"), "");
    EXPECT_EQ(d::textBetween("x", "a", "b", 10), "");
}

}  // namespace
