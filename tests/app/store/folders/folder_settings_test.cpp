/*
 * Checks the rules for install folders picked per plug-in format, from the path text up to the
 * saved file. The first tests cover the path functions: splitting a text into parts, comparing
 * folders by those parts and giving a verdict number. The next ones turn folders::Settings into a
 * JSON value and back, where a bad folder is dropped alone but a wrong version gives default
 * settings. The FoldersFile tests take the same settings through files as the account alice,
 * adding the size limit, the line ends and the failed write.
 */
#include "app/store/folders/folder_settings.h"

#include <gtest/gtest.h>

#include "app/store/catalogue/install_state.h"
#include "app/store/folders/folder_path.h"
#include "app/store/folders/folder_verdicts.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using store_testing::json;

// Windows paths take both slashes and give the drive letter in upper case: "c:/Plugins\VST3/"
// becomes C:, Plugins, VST3. One separator at the end is allowed, two in a row are not. Device
// names are matched in either letter case and with their extension cut off, so "aux.txt" and "com1
// .x" are refused while "COM10" is an ordinary name.
TEST(FolderPaths, Grammar) {
    const struct {
        // The length limit counts the whole text: "C:\" takes 3 bytes, so 397 letters reach 400
        // and one more is refused. The "\t" in "C:\\tab\there" is a real tab, refused just like
        // the delete character 0x7F.
        std::string path;
        bool windows;
        std::vector<std::string> parts;  // empty: refused
    } cases[] = {
        {"C:\\", true, {"C:"}},
        {"c:/Plugins\\VST3/", true, {"C:", "Plugins", "VST3"}},
        {"C:\\Plugins\\", true, {"C:", "Plugins"}},
        {"C:\\COM10", true, {"C:", "COM10"}},
        {"D:\\Plug-Ins\\Été", true, {"D:", "Plug-Ins", "\xC3\x89t\xC3\xA9"}},
        {"c:/Plugins//VST3", true, {}},
        {"C:\\a\\..\\b", true, {}},
        {"C:\\a\\.\\b", true, {}},
        {"C:\\AUX\\x", true, {}},
        {"C:\\aux.txt\\x", true, {}},
        {"C:\\com1 .x", true, {}},
        {"C:\\lpt0", true, {}},
        {"C:\\CONOUT$", true, {}},
        {"C:\\name.", true, {}},
        {"C:\\name ", true, {}},
        {"C:\\a|b", true, {}},
        {"C:\\a?b", true, {}},
        {"C:\\a:b", true, {}},
        {"C:relative", true, {}},
        {"\\\\server\\share", true, {}},
        {"1:\\x", true, {}},
        {"C:\\tab\there", true, {}},
        {"C:\\del\x7f", true, {}},
        {"", true, {}},
        {"C:\\" + std::string(397, 'a'), true, {"C:", std::string(397, 'a')}},  // 400 bytes
        {"C:\\" + std::string(398, 'a'), true, {}},                             // 401 bytes
        {"/Volumes/Audio/VST3", false, {"Volumes", "Audio", "VST3"}},
        {"/", false, {}},
        {"/a\\b:c", false, {"a\\b:c"}},  // only "/" separates, no Windows characters refused
        {"Volumes/x", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto parts = parseFolderPath(c.path, c.windows);
        // The root "/" parses but has no parts, so its empty list in the table must not be taken
        // for a refusal.
        if (c.parts.empty() && c.path != "/") {
            EXPECT_FALSE(parts.has_value());
        } else {
            // Dereferencing an empty optional is undefined, so the test stops here when a path
            // that should parse did not.
            ASSERT_TRUE(parts.has_value());
            EXPECT_EQ(*parts, c.parts);
        }
    }
    EXPECT_EQ(parseFolderPath("/", false), FolderParts{});  // the root alone: no part
}

TEST(FolderPaths, Comparison) {
    // The folder comes first and the possible parent second; swapping them asks the opposite
    // question.
    EXPECT_TRUE(FolderPath::isWithin(*parseFolderPath("C:\\Plug-Ins\\VST3", true), *parseFolderPath("c:\\plug-ins", true)));
    // Names are compared as whole parts. "Plug" is just the beginning of "plug-ins", so a
    // comparison cut to the shorter text would wrongly match here.
    EXPECT_FALSE(FolderPath::isWithin(*parseFolderPath("C:\\Plug", true), *parseFolderPath("c:\\plug-ins", true)));
    EXPECT_TRUE(FolderPath::isWithin({"C:"}, {}));  // an empty parent holds everything
    // Letter case and a separator at the end do not make a different folder.
    EXPECT_TRUE(FolderPath::sameFolder("C:\\VST3", "c:\\vst3\\", true));
    EXPECT_TRUE(FolderPath::sameFolder("D:\\ÉTÉ", "d:/été", true));  // letter case beyond ASCII
    // Being inside is not being the same: the first text has two parts, the second three.
    EXPECT_FALSE(FolderPath::sameFolder("C:\\VST3", "C:\\VST3\\Sub", true));
    EXPECT_FALSE(FolderPath::sameFolder("C:\\VST3", "D:\\VST3", true));
    EXPECT_FALSE(FolderPath::sameFolder("C:\\a\\..\\VST3", "C:\\VST3", true));  // a text that does not parse is no folder
    // The text is cut at its last separator of either kind and the rest stays as written, mixed
    // slashes included. Without a separator there is no folder part, so the result is empty.
    EXPECT_EQ(folderPartOf("C:\\a/b\\P.vst3"), "C:\\a/b");
    EXPECT_EQ(folderPartOf("C:/a\\b/P.vst3"), "C:/a\\b");
    EXPECT_EQ(folderPartOf("P.vst3"), "");
}

// The verdicts are 0 for a usable folder, 1 for a text that does not parse, 2 for a root or a
// folder refused by itself, and 3 for a place inside a system folder. verdictText takes the same
// numbers.
TEST(FolderPaths, Classification) {
    folders::SystemLists lists;
    // An entry that does not parse has to be skipped. Read as an empty list of parts it would hold
    // every folder, and "C:\Plugins\VST3" would come back as 3 instead of 0.
    lists.system = {"C:\\Windows", "C:\\Program Files\\TORVA\\Nexory", "not a path"};
    // An allowed folder opens a gap in a system folder: "C:\Windows\Plugins\VST3" gives 0 while
    // "C:\Windows\System32\x" still gives 3.
    lists.allowed = {"C:\\Windows\\Plugins"};
    // A refused entry stands for that one folder and not for what lies below it: "c:\program
    // files" gives 2, but "C:\Program Files\Common Files\VST3" gives 0.
    lists.refused = {"C:\\Users\\alice", "C:\\Program Files"};
    const struct {
        const char* path;
        bool windows;
        int expected;
    } cases[] = {
        {"C:\\Plugins\\VST3", true, 0},
        {"C:\\", true, 2},
        {"C:\\Users\\Alice", true, 2},               // the home folder itself
        {"C:\\Users\\alice\\Plugins", true, 0},      // below it is fine
        {"c:\\program files", true, 2},
        {"C:\\Program Files\\Common Files\\VST3", true, 0},
        {"C:\\Windows\\System32\\x", true, 3},
        {"C:\\windows", true, 3},
        {"C:\\Windows\\Plugins\\VST3", true, 0},     // allowed inside a system folder
        {"C:\\Program Files\\TORVA\\Nexory\\VST3", true, 3},
        {"D:\\$Recycle.Bin\\x", true, 3},
        {"D:\\$recycle.bin", true, 3},
        {"E:\\system volume information\\x", true, 3},
        {"C:\\a\\..\\b", true, 1},
        {"not a path", true, 1},
        {"/Volumes/Audio", false, 2},
        {"/Volumes/Audio/VST3", false, 0},
        {"/", false, 2},
    };
    // The recycle bin and "System Volume Information" come back as 3 on drives that no list names,
    // so that rule is part of classifyPath itself. On the other platform the top of a volume,
    // "/Volumes/Audio", counts as a root.
    for (const auto& c : cases) EXPECT_EQ(folders::classifyPath(c.path, c.windows, lists), c.expected) << c.path;
    EXPECT_EQ(folders::classifyPath("C:\\Windows\\x", true, {}), 0);  // empty lists: only the text's own rules
}

TEST(FolderPaths, VerdictTextsAndBlockCauses) {
    // The index is the verdict number. Verdict 0 is no refusal, yet it has a text too: it shares
    // the one for an invalid path with 1 and 8, as does a number below the range.
    const ui::Text texts[] = {ui::Text::prefFoldersRefusedInvalid, ui::Text::prefFoldersRefusedInvalid,
                              ui::Text::prefFoldersRefusedRoot,    ui::Text::prefFoldersRefusedSystem,
                              ui::Text::prefFoldersRefusedNetwork, ui::Text::prefFoldersRefusedLink,
                              ui::Text::prefFoldersRefusedMissing, ui::Text::prefFoldersRefusedWrite,
                              ui::Text::prefFoldersRefusedInvalid};
    for (int v = 0; v <= 8; ++v) EXPECT_EQ(folders::verdictText(v), texts[v]) << v;
    EXPECT_EQ(folders::verdictText(-3), ui::Text::prefFoldersRefusedInvalid);

    // The round trip also proves that the names differ, since two causes with one name could not
    // both come back. A cause added as 20 has to raise this bound and the 20 in the check further
    // down.
    for (int v = 1; v <= 19; ++v) {
        const auto cause = static_cast<folders::BlockCause>(v);
        EXPECT_FALSE(folders::nameOf(cause).isEmpty()) << v;
        EXPECT_EQ(folders::causeOf(folders::nameOf(cause)), cause) << v;
    }
    // Two names are spelled out because the round trip would still pass if a name changed on both
    // sides.
    EXPECT_EQ(folders::nameOf(folders::BlockCause::heldOrRefused), "held-or-refused");
    EXPECT_EQ(folders::nameOf(folders::BlockCause::readOnlyDisk), "read-only-disk");
    EXPECT_EQ(folders::nameOf(folders::BlockCause::none), "");
    EXPECT_EQ(folders::nameOf(static_cast<folders::BlockCause>(20)), "");
    EXPECT_EQ(folders::causeOf("Held-or-refused"), folders::BlockCause::none);  // exact text only
    EXPECT_EQ(folders::causeOf("held-or-refused vst3"), folders::BlockCause::none);
    EXPECT_EQ(folders::causeOf(""), folders::BlockCause::none);
}

// The version decides about the whole file: 1 and 1.0 are accepted, while 2, 1.5, "1", true or a
// missing version give default settings. After that each member is judged alone, so "enabled" as
// text reads as off but the folder beside it is kept, and a refused drive root for vst3 leaves
// vst2 in place.
TEST(FolderSettings, ReadingTheFile) {
    // JSON doubles the backslash, so this path takes 401 bytes in the file's text. It is still
    // accepted, because the limit applies to the decoded path.
    const std::string longest = "D:\\" + std::string(397, 'f');  // 400 bytes
    const struct {
        const char* name;
        std::string file;
        bool enabled;
        std::map<juce::String, juce::String> folders;
    } cases[] = {
        {"everything", R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\VST3", "vst2": "D:\\VST2", "clap": "D:\\CLAP"}})",
         true, {{"vst3", "D:\\VST3"}, {"vst2", "D:\\VST2"}, {"clap", "D:\\CLAP"}}},
        {"version 2", R"({"version": 2, "enabled": true, "folders": {"vst3": "D:\\VST3"}})", false, {}},
        {"no version", R"({"enabled": true, "folders": {"vst3": "D:\\VST3"}})", false, {}},
        {"version 1.0", R"({"version": 1.0, "enabled": true})", true, {}},
        {"version as text", R"({"version": "1", "enabled": true, "folders": {"vst3": "D:\\VST3"}})", false, {}},
        {"version true", R"({"version": true, "enabled": true, "folders": {"vst3": "D:\\VST3"}})", false, {}},
        {"version 1.5", R"({"version": 1.5, "enabled": true})", false, {}},
        {"version as other text", R"({"version": "1.0", "enabled": true})", false, {}},
        {"enabled as text", R"({"version": 1, "enabled": "true", "folders": {"vst3": "D:\\VST3"}})", false,
         {{"vst3", "D:\\VST3"}}},
        {"enabled as number", R"({"version": 1, "enabled": 1})", false, {}},
        {"a drive root", R"({"version": 1, "folders": {"vst3": "D:\\", "vst2": "D:\\VST2"}})", false, {{"vst2", "D:\\VST2"}}},
        {"the recycle bin", R"({"version": 1, "folders": {"clap": "D:\\$recycle.bin\\CLAP"}})", false, {}},
        {"volume information", R"({"version": 1, "folders": {"clap": "D:\\System Volume Information\\x"}})", false, {}},
        {"a device name", R"({"version": 1, "folders": {"vst2": "D:\\CON\\VST2"}})", false, {}},
        {"a device name with an extension", R"({"version": 1, "folders": {"vst2": "D:\\Con.plugins\\VST2"}})", false, {}},
        {"a parent step", R"({"version": 1, "folders": {"vst2": "D:\\a\\..\\VST2"}})", false, {}},
        {"a forbidden character", R"({"version": 1, "folders": {"vst2": "D:\\a|b"}})", false, {}},
        {"relative", R"({"version": 1, "folders": {"vst3": "Plugins\\VST3"}})", false, {}},
        {"400 bytes", R"({"version": 1, "folders": {"vst3": ")" + juce::String(longest).replace("\\", "\\\\").toStdString() + R"("}})",
         false, {{"vst3", juce::String(longest)}}},
        {"401 bytes", R"({"version": 1, "folders": {"vst3": ")" + juce::String(longest + "f").replace("\\", "\\\\").toStdString() + R"("}})",
         false, {}},
        {"aax and others ignored", R"({"version": 1, "folders": {"aax": "D:\\AAX", "au": "D:\\AU", "VST3": "D:\\X"}})", false, {}},
        {"wrong types", R"({"version": 1, "folders": {"vst3": 3, "vst2": ["D:\\VST2"], "clap": {"x": 1}}})", false, {}},
        {"folders not an object", R"({"version": 1, "enabled": true, "folders": ["D:\\VST3"]})", true, {}},
        {"top level not an object", R"([1, true])", false, {}},
        {"not JSON", "nothing", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are read from a parsed value here, without a file, so the file's own limits
        // play no part in these cases.
        const auto got = readFolderSettings(json(c.file), true);
        EXPECT_EQ(got.enabled, c.enabled);
        EXPECT_EQ(got.folders, c.folders);
    }
}

TEST(FolderSettings, WrittenObjectAndWhatItGivesBack) {
    folders::Settings settings;
    // The empty clap folder and the aax entry are left out when written. The forward slash in
    // "E:/VST2" has to survive, as paths are stored the way they were given.
    settings.folders = {{"vst3", "D:\\Plug-Ins\\VST3"}, {"clap", ""}, {"aax", "D:\\AAX"}, {"vst2", "E:/VST2"}};
    const juce::var written = writeFolderSettings(settings);
    // The one-line text also pins the order of the members: the folders come from a map sorted by
    // key, so vst2 stands before vst3 whatever order they were set in.
    EXPECT_EQ(juce::JSON::toString(written, true),
              R"({"version": 1, "enabled": false, "folders": {"vst2": "E:/VST2", "vst3": "D:\\Plug-Ins\\VST3"}})");
    // Remembered while off: read back as written, and not in use.
    const auto back = readFolderSettings(written, true);
    EXPECT_FALSE(back.enabled);
    EXPECT_EQ(back.folders, (std::map<juce::String, juce::String>{{"vst3", "D:\\Plug-Ins\\VST3"}, {"vst2", "E:/VST2"}}));
    // The folder is still remembered in the settings, but nothing may install into it while the
    // choice is off.
    EXPECT_FALSE(folders::folderFor(back, "vst3"));

    folders::Settings on = back;
    on.enabled = true;
    EXPECT_EQ(folders::folderFor(on, "vst3"), "D:\\Plug-Ins\\VST3");
    // Switched on, a format without an entry still gives no folder, since the empty clap text was
    // dropped on writing.
    EXPECT_FALSE(folders::folderFor(on, "clap"));
    on.folders["aax"] = "D:\\AAX";
    EXPECT_FALSE(folders::folderFor(on, "aax"));  // AAX has no folder of its own
    EXPECT_EQ(juce::JSON::toString(writeFolderSettings(folders::Settings{}), true),
              R"({"version": 1, "enabled": false, "folders": {}})");
    for (const char* format : {"vst3", "vst2", "clap"}) EXPECT_TRUE(folders::hasFolder(format));
    // Format names are matched exactly, so "VST3" in capitals is not a format here.
    for (const char* format : {"aax", "au", "VST3", ""}) EXPECT_FALSE(folders::hasFolder(format));
}

// The folders given up since they were chosen: written only when there is
// one (the file keeps its old shape otherwise), read back with the folders'
// own rules, a bad entry dropped alone.
TEST(FolderSettings, EarlierFoldersGoWithTheFile) {
    folders::Settings settings;
    settings.enabled = true;
    settings.earlier["vst3"] = {"C:\\Users\\alice\\Plugins", "D:\\Old"};
    // This entry is dropped on writing, because aax takes no folder. It has to be erased again
    // before the comparison below, or the settings read back could not be equal.
    settings.earlier["aax"] = {"D:\\AAX"};
    const juce::var written = writeFolderSettings(settings);
    EXPECT_EQ(juce::JSON::toString(written, true),
              R"({"version": 1, "enabled": true, "folders": {}, "earlierFolders": {"vst3": ["C:\\Users\\alice\\Plugins", "D:\\Old"]}})");
    settings.earlier.erase("aax");
    EXPECT_EQ(readFolderSettings(written, true), settings);

    // Of the four vst3 entries the drive root and the number are refused and the second "D:\A" is
    // a duplicate, which leaves one. The clap value is a text instead of a list, and the one vst2
    // entry lies in the recycle bin, so neither format gets a key.
    const auto read = readFolderSettings(
        json(R"({"version": 1, "folders": {"vst3": "D:\\VST3"}, "earlierFolders": {"vst3": ["D:\\", 3, "D:\\A", "D:\\A"], "clap": "D:\\C", "vst2": ["D:\\$Recycle.Bin\\x"]}})"),
        true);
    EXPECT_EQ(read.folders.at("vst3"), "D:\\VST3");
    EXPECT_EQ(read.earlier, (std::map<juce::String, juce::StringArray>{{"vst3", {"D:\\A"}}}));
    // The chosen folder comes first, then the earlier ones. It is listed even though this file has
    // no "enabled" and so reads as off.
    EXPECT_EQ(folders::ownFolders(read, "vst3"), (std::vector<std::string>{"D:\\VST3", "D:\\A"}));
}

// Paths in these tests are Windows paths of the test machine, and machine.host turns them into the
// place on the host where the bytes really lie.
class FoldersFile : public testing_support::MachineTest {
protected:
    testing_support::ScopedAccount alice_{"alice"};
    const std::string folder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";
    // Built from the member above, so the two must stay in this order: members are initialised as
    // they are declared.
    const std::string path = folder + "\\install-folders.json";
    std::string hostText(const std::string& path) const { return testing_support::readHostFile(machine.host(path)); }
    // Writes the bytes as they are, past folders::write, so that a test can set up content the
    // writer would not produce.
    void put(const std::string& path, const std::string& bytes) const {
        testing_support::writeHostFile(machine.host(path), bytes);
    }
};

TEST_F(FoldersFile, WrittenWholeWithCrLfAndReadBackByteForByte) {
    folders::Settings settings;
    settings.enabled = true;
    settings.folders = {{"vst3", "D:\\Plug-Ins\\VST3"}, {"clap", "D:/CLAP"}};
    ASSERT_TRUE(folders::write(path, settings));
    // CR LF ends the last line too. The four backslashes in this literal are two in the file, the
    // JSON spelling of one in the path.
    const std::string expected =
        "{\r\n  \"version\": 1,\r\n  \"enabled\": true,\r\n  \"folders\": {\r\n    \"clap\": \"D:/CLAP\",\r\n"
        "    \"vst3\": \"D:\\\\Plug-Ins\\\\VST3\"\r\n  }\r\n}\r\n";
    const std::string first = hostText(path);
    EXPECT_EQ(first, expected);
    // The bytes go through a ".tmp" file beside the target, which must not be left behind after a
    // good write.
    EXPECT_FALSE(platform::fileExists(path + ".tmp"));

    const auto back = folders::load(path);
    EXPECT_EQ(back, settings);
    ASSERT_TRUE(folders::write(path, back));
    EXPECT_EQ(hostText(path), first);

    // A file another editor saved with LF only and a byte order mark reads
    // the same and is written back in the one form.
    put(path, "\xEF\xBB\xBF" + juce::String(expected).replace("\r\n", "\n").toStdString());
    EXPECT_EQ(folders::load(path), settings);
    ASSERT_TRUE(folders::write(path, folders::load(path)));
    EXPECT_EQ(hostText(path), expected);
}

TEST_F(FoldersFile, LimitsAndBrokenFiles) {
    const std::string choice = R"({"version": 1, "enabled": true, "folders": {"vst3": "D:\\VST3"}})";
    EXPECT_EQ(folders::load(path), folders::Settings{});  // missing
    // Spaces after the object leave the JSON valid, so it is the size alone that decides between
    // this file and the next.
    put(path, choice + std::string(folders::fileLimit - choice.size(), ' '));
    EXPECT_TRUE(folders::load(path).enabled);  // exactly at the limit
    put(path, choice + std::string(folders::fileLimit - choice.size() + 1, ' '));
    EXPECT_EQ(folders::load(path), folders::Settings{});
    // Without its last brace the text is no JSON, and nothing is rescued from the part that is
    // still readable.
    put(path, choice.substr(0, choice.size() - 1));  // cut short
    EXPECT_EQ(folders::load(path), folders::Settings{});
    // The byte 0xFF cannot occur in UTF-8. It spoils the whole file and not just the folder it
    // stands in, so "enabled" is lost as well.
    put(path, "{\"version\": 1, \"enabled\": true, \"folders\": {\"vst3\": \"D:\\\\V\xFF\"}}");  // not UTF-8
    EXPECT_EQ(folders::load(path), folders::Settings{});
    put(path, "");
    EXPECT_EQ(folders::load(path), folders::Settings{});
    EXPECT_EQ(folders::load(""), folders::Settings{});
}

TEST_F(FoldersFile, AFailedWriteKeepsTheOldFile) {
    put(path, R"({"version": 1, "enabled": true})");
    // A folder under the temporary file's name blocks the write before the real file is touched.
    ASSERT_EQ(platform::createFolders(path + ".tmp"), platform::winerr::success);
    EXPECT_FALSE(folders::write(path, folders::Settings{}));
    // The old file says on and the refused settings say off, so this tells which of the two is on
    // disk.
    EXPECT_TRUE(folders::load(path).enabled);
    EXPECT_FALSE(folders::write("", folders::Settings{}));  // no path yet: not saved
}

}  // namespace
