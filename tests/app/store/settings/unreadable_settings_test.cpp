// Every settings file the application writes, read at start as the program
// reads it while it stands truncated, empty, garbled, huge, as a folder, or
// in a shape this build cannot use: it is kept aside under
// "<name>.unreadable-<stamp>" and logged before anything can write the file
// again.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/core/program_log.h"
#include "app/core/user_files.h"
#include "app/core/window_placement.h"
#include "app/look/choice_files.h"
#include "app/store/catalogue/beta_choices.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/formats/plugin_formats_file.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;

// The three tests share these rows and run the same steps over different readers. What a reader
// returns is dropped, apart from the language row's own checks, so it is judged by what it leaves
// on disk and in the log.
struct SettingsFile {
    const char* name;
    const char* area;   // the log line's area
    std::string valid;  // what the application writes (cut in half for "truncated")
    std::function<void(const std::string& folder)> readAtStart;
};

// Built on the first call and then shared. The order matters: the table of unusable shapes picks
// its file by index, 0 for plugin-formats.json, 1 for beta-choices.json and 2 for
// install-folders.json, so a new row belongs after those three, or the numbers there must move
// too.
const std::vector<SettingsFile>& settingsFiles() {
    static const std::vector<SettingsFile> files{
        {"plugin-formats.json", "formats", "{\r\n  \"version\": 1,\r\n  \"choosing\": true,\r\n  \"ticked\": [\"vst3\"]\r\n}\r\n",
         [](const std::string& folder) { formats::load(platform::joinPath(folder, "plugin-formats.json")); }},
        {"beta-choices.json", "beta", "{\r\n  \"beta\": [\"fable-keys\", \"dune-delay\"]\r\n}\r\n",
         [](const std::string& folder) {
             BetaChoices choices;
             choices.setPath(platform::joinPath(folder, "beta-choices.json"));
             choices.isChosen("fable-keys");
         }},
        {"install-folders.json", "folders", "{\r\n  \"version\": 1,\r\n  \"folders\": {\"vst3\": \"D:\\\\Plugins\\\\VST3\"}\r\n}\r\n",
         [](const std::string& folder) { folders::load(platform::joinPath(folder, "install-folders.json")); }},
        {"language", "language", "pending en",
         [](const std::string& folder) {
             // With "en-GB" passed in, the expected guess is English. These checks run for a
             // damaged file and for a missing one alike, so this reader cannot be used on a good
             // file.
             const auto choice = appearance::readLanguage(folder, "en-GB");
             EXPECT_TRUE(choice.pending && choice.guessed) << "an unreadable choice asks again";
             EXPECT_EQ(choice.language, appearance::Language::english);
         }},
        {"studio-theme", "theme", "light", [](const std::string& folder) { appearance::keepUnreadableTheme(folder); }},
        {"window.txt", "window", "fs 120 80 1280 860", [](const std::string&) { ui::Window::savedPlacementText(); }},
    };
    return files;
}

enum class Damage { truncated, empty, garbage, huge, folder };
const char* nameOf(Damage d) {
    switch (d) {
        case Damage::truncated: return "truncated";
        case Damage::empty: return "empty";
        case Damage::garbage: return "garbage";
        case Damage::huge: return "huge";
        case Damage::folder: return "folder";
    }
    return "";
}

class UnreadableSettings : public testing_support::MachineTest {
protected:
    testing_support::ScopedAccount alice_{"alice"};
};

// Goes through 30 rounds, six files by five kinds of damage. A round rebuilds the folder, spoils
// one file, runs its reader and then wants three things: the file's own name is free, exactly one
// kept copy holds what was there, and the log names both.
TEST_F(UnreadableSettings, EachIsKeptAsideAndLoggedBeforeItIsWrittenAgain) {
    // Taken from userFile and not made up, because the window reader ignores the folder it is
    // handed and finds its file by itself.
    const std::string folder = platform::parentPath(userFile("language"));
    for (const auto& file : settingsFiles()) {
        for (Damage damage : {Damage::truncated, Damage::empty, Damage::garbage, Damage::huge, Damage::folder}) {
            SCOPED_TRACE(std::string(file.name) + ", " + nameOf(damage));
            // Kept copies of the previous round match the same name pattern, so without a fresh
            // folder the count of exactly one would fail from the second kind of damage on.
            platform::removeTree(folder);
            ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
            // Another file of the user's, as an installation of some age holds.
            testing_support::writeHostFile(machine.host(platform::joinPath(folder, "appearance.json")), "{}");
            const std::string path = platform::joinPath(folder, file.name);
            std::string bytes;
            switch (damage) {
                // Half the length, rounded down: "pending en" has 10 characters and becomes
                // "pendi", "light" has 5 and becomes "li", and the window's 18 become "fs 120 80",
                // a cut that falls neatly between two numbers.
                case Damage::truncated: bytes = file.valid.substr(0, file.valid.size() / 2); break;
                case Damage::empty: break;
                case Damage::garbage: bytes = std::string("\x00\xff\xfe garbage \x01\x80", 16); break;
                // The valid text followed by 1,048,576 spaces. JSON allows blanks at the end, so
                // for the three JSON files the size is the one thing wrong, and a reader that took
                // the text anyway would leave the file in place and fail the round.
                case Damage::huge: bytes = file.valid + std::string(1 << 20, ' '); break;
                case Damage::folder: break;
            }
            if (damage == Damage::folder) {
                // The child folder lets the check further down tell the original folder, moved
                // with its contents, from an empty one created under the kept name.
                ASSERT_EQ(platform::createFolders(platform::joinPath(path, "inside")), platform::winerr::success);
            } else {
                testing_support::writeHostFile(machine.host(path), bytes);
            }
            // Read after the setup, so that the tail cut off below holds what the reader logged
            // and nothing earlier. This counts on the log growing at its end: substr throws if the
            // log has become shorter.
            const std::string logBefore = testing_support::readHostFile(machine.host(programLogFile()));

            file.readAtStart(folder);

            EXPECT_EQ(platform::entryKind(path), platform::EntryKind::missing) << "nothing left to write over";
            // The test does not know the stamp, so it finds the copy by pattern. The count is
            // asserted, not just expected, because the lines below use the first entry.
            const auto aside = platform::listFolder(folder, std::string(file.name) + ".unreadable-*");
            ASSERT_TRUE(aside && aside->size() == 1u);
            const std::string kept = platform::joinPath(folder, (*aside)[0].name);
            if (damage == Damage::folder)
                EXPECT_TRUE(platform::folderExists(platform::joinPath(kept, "inside")));
            else
                EXPECT_EQ(testing_support::readHostFile(machine.host(kept)), bytes);
            const std::string logged = testing_support::readHostFile(machine.host(programLogFile())).substr(logBefore.size());
            // The message must carry the copy's actual name, as in "beta: beta-choices.json could
            // not be read, kept as beta-choices.json.unreadable-" and the stamp, so that the log
            // alone leads to the copy.
            EXPECT_NE(logged.find(std::string(file.area) + ": " + file.name + " could not be read, kept as " + (*aside)[0].name),
                      std::string::npos)
                << logged;
        }
    }
}

// Files that parse but that this build cannot take whole, as a newer build
// or a hand edit leaves them: the next change would write defaults over the
// user's choices, so they go aside as unreadable ones do. Files that differ
// only in what the reader skips one by one stay.
TEST_F(UnreadableSettings, AFileThisBuildCannotUseIsKeptAsideAndAUsableOneStays) {
    const std::string folder = platform::parentPath(userFile("language"));
    const auto& files = settingsFiles();
    // The rows draw the line between setting aside and skipping. A "ticked" of "vst3" has the
    // wrong type as a whole and goes aside, while ["vst3", "VST2", 7] is a list with entries to
    // skip and stays. A missing version sends plugin-formats.json aside, but an empty object is a
    // usable beta-choices.json.
    const struct {
        std::size_t file;  // in settingsFiles()
        const char* shape;
        std::string text;
        bool keptAside;
    } rows[] = {
        {0, "a newer version", R"({"version": 2, "choosing": true, "ticked": ["vst3"], "profiles": {}})", true},
        {0, "version as text", R"({"version": "1", "choosing": true, "ticked": ["vst3"]})", true},
        {0, "no version", R"({"choosing": true, "ticked": ["vst3"]})", true},
        {0, "ticked as text", R"({"version": 1, "choosing": true, "ticked": "vst3"})", true},
        {0, "choosing as text", R"({"version": 1, "choosing": "yes", "ticked": ["vst3"]})", true},
        {0, "kept as an array", R"({"version": 1, "choosing": true, "ticked": ["vst3"], "kept": []})", true},
        {0, "done as a number", R"({"version": 1, "afterMigration": {"done": 1, "kept": {}}})", true},
        {0, "an array", R"([{"version": 1, "choosing": true, "ticked": ["vst3"]}])", true},
        {0, "unknown formats and ids", R"({"version": 1, "choosing": true, "ticked": ["vst3", "VST2", 7], "kept": {"-x": ["clap"]}})", false},
        {1, "a newer layout", R"({"version": 2, "beta": {"fable-keys": "2.0.0-beta.1"}})", true},
        {1, "beta as text", R"({"beta": "fable-keys"})", true},
        {1, "an array", R"(["fable-keys"])", true},
        {1, "an empty object", "{}", false},
        {1, "ids it skips", R"({"beta": ["fable-keys", 12, "-bad"]})", false},
        {2, "a newer version", R"({"version": 2, "enabled": true, "folders": {"vst3": "D:\\Plugins\\VST3"}})", true},
        {2, "enabled as text", R"({"version": 1, "enabled": "true", "folders": {"vst3": "D:\\Plugins\\VST3"}})", true},
        {2, "folders as an array", R"({"version": 1, "enabled": true, "folders": ["D:\\Plugins\\VST3"]})", true},
        {2, "a folder as a number", R"({"version": 1, "enabled": true, "folders": {"vst3": 3}})", true},
        {2, "an array", R"([{"version": 1}])", true},
        {2, "a folder it refuses", R"({"version": 1, "enabled": true, "folders": {"vst3": "relative\\VST3", "aax": "C:\\x"}})", false},
    };
    for (const auto& row : rows) {
        const auto& file = files[row.file];
        SCOPED_TRACE(std::string(file.name) + ", " + row.shape);
        platform::removeTree(folder);
        ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
        const std::string path = platform::joinPath(folder, file.name);
        testing_support::writeHostFile(machine.host(path), row.text);
        const std::string logBefore = testing_support::readHostFile(machine.host(programLogFile()));

        file.readAtStart(folder);

        const auto aside = platform::listFolder(folder, std::string(file.name) + ".unreadable-*");
        ASSERT_TRUE(aside);
        const std::string logged = testing_support::readHostFile(machine.host(programLogFile())).substr(logBefore.size());
        // A usable file must stay byte for byte as written. The log must be silent too, as a line
        // there would tell of a copy that does not exist. The checks after this block expect the
        // file gone, hence the continue.
        if (!row.keptAside) {
            EXPECT_EQ(testing_support::readHostFile(machine.host(path)), row.text);
            EXPECT_TRUE(aside->empty());
            EXPECT_EQ(logged, "");
            continue;
        }
        EXPECT_EQ(platform::entryKind(path), platform::EntryKind::missing) << "nothing left to write over";
        ASSERT_EQ(aside->size(), 1u);
        EXPECT_EQ(testing_support::readHostFile(machine.host(platform::joinPath(folder, (*aside)[0].name))), row.text);
        EXPECT_NE(logged.find(std::string(file.area) + ": " + file.name + " could not be read, kept as " + (*aside)[0].name),
                  std::string::npos)
            << logged;
    }
}

// The other side of the rule: a read must neither move a file that is fine nor create one that is
// absent. The folder is not cleared between the two reads, so the last check for kept copies
// covers both.
TEST_F(UnreadableSettings, AGoodFileAndAMissingOneStayAsTheyAre) {
    const std::string folder = platform::parentPath(userFile("language"));
    for (const auto& file : settingsFiles()) {
        SCOPED_TRACE(file.name);
        platform::removeTree(folder);
        ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
        const std::string path = platform::joinPath(folder, file.name);
        if (std::string(file.name) != "language") {  // a good one reads as a choice, checked in its own tests
            testing_support::writeHostFile(machine.host(path), file.valid);
            file.readAtStart(folder);
            EXPECT_EQ(testing_support::readHostFile(machine.host(path)), file.valid);
            platform::deleteFile(path);
        }
        file.readAtStart(folder);
        EXPECT_EQ(platform::entryKind(path), platform::EntryKind::missing);
        EXPECT_TRUE(platform::listFolder(folder, std::string(file.name) + ".unreadable-*")->empty());
    }
}

}  // namespace
