/*
 * Exercises the small text files that hold the language choice and the studio theme, together with
 * the log lines written when one cannot be kept or read. Paths are written as Windows paths and
 * turned into host files by the fixture, so a test can plant bytes, folders or permissions
 * directly and then call the code under test. Writing is checked by comparing bytes and log text,
 * reading by comparing the returned choice. The fixture fixes the log clock, which lets whole log
 * lines be compared.
 */
#include "app/look/choice_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/program_log.h"
#include "app/look/appearance_document.h"
#include "platform/security/accounts.h"
#include "platform/files/files.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;
using namespace torva::nexory::appearance;
using testing_support::readHostFile;
using testing_support::writeHostFile;

// Must be the folder languageFile picks by itself for the account alice, since that call is given
// no path, while readLanguage and studioTheme receive this one.
const std::string settings = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";
// The text form of the time fixed in SetUp, 2025-3-1 9:5:7 with two-digit padding; change both
// together.
const std::string logStamp = "2025-03-01 09:05:07 ";

class ChoiceFiles : public testing_support::MachineTest {
protected:
    void SetUp() override { setLogClock([] { return LocalTime{2025, 3, 1, 9, 5, 7}; }); }
    // An empty function takes the fixed clock away, so later tests in the process do not inherit
    // it.
    void TearDown() override { setLogClock({}); }

    // With no name this is the settings folder itself, otherwise the entry of that name inside it.
    fs::path host(const std::string& name = {}) const { return machine.host(name.empty() ? settings : settings + "\\" + name); }
    // A missing log reads as empty text, so comparing with "" accepts both no file and an empty
    // one.
    std::string log() const {
        const fs::path file = machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log");
        return fs::exists(file) ? readHostFile(file) : std::string();
    }

    testing_support::ScopedAccount alice_{"alice"};
};

TEST_F(ChoiceFiles, LanguageFileFormsAreByteExact) {
    struct Case {
        Language language;
        bool pending;
        const char* bytes;
    };
    const Case cases[] = {
        {Language::french, false, "fr\r\n"},
        {Language::english, false, "en\r\n"},
        {Language::french, true, "pending fr\r\n"},
        {Language::english, true, "pending en\r\n"},
    };
    for (const auto& c : cases) {
        languageFile(c.language, c.pending);  // the folder is made the first time
        EXPECT_EQ(readHostFile(host("language")), c.bytes);
    }
    // The name used while writing must be gone once the write has finished.
    EXPECT_FALSE(fs::exists(host("language.writing")));
    EXPECT_EQ(log(), "");
}

TEST_F(ChoiceFiles, AFolderThatCannotBeMadeIsLogged) {
    // A plain file occupies the folder's path, so creating the folder has to fail.
    writeHostFile(host(), "a file where the folder should be");
    languageFile(Language::english, false);
    const std::string line = log();
    const std::string head = logStamp + "language: choice not kept (";
    const std::string tail = "), this launch only\n";
    // The reason between head and tail comes from the system and is not fixed here. Requiring at
    // least one character of it also keeps the length subtractions below from wrapping around.
    ASSERT_GT(line.size(), head.size() + tail.size()) << line;
    EXPECT_EQ(line.substr(0, head.size()), head);
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
    const std::string reason = line.substr(head.size(), line.size() - head.size() - tail.size());
    EXPECT_NE(reason.find(' '), std::string::npos) << "the system's own sentence: " << reason;
    EXPECT_EQ(readHostFile(host()), "a file where the folder should be");
}

TEST_F(ChoiceFiles, AFailedWriteSaysWhetherTheFolderTakesFiles) {
    // The settings folder itself still takes files, so the log must say "write failed" and not
    // "folder not writable". The pending flag turns "choice" into "proposal" in the same line.
    fs::create_directories(host("language"));  // a folder in the file's place
    languageFile(Language::french, true);
    EXPECT_EQ(log(), logStamp + "language: proposal not kept (write failed), this launch only\n");
    EXPECT_FALSE(fs::exists(host("language.writing")));
}

TEST_F(ChoiceFiles, AFolderWithoutWriteAccessIsSaidSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can act as another host user";
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    // Leaves a French file behind, so the end of the test can show that the refused English write
    // did not touch it.
    languageFile(Language::french, false);
    // Alice's own processes may walk the machine and write their log, but
    // not add files to the settings folder.
    const fs::path logs = machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs");
    fs::create_directories(logs);
    // Symbolic links are skipped because fs::permissions follows them and would change their
    // targets.
    for (const auto& entry : fs::recursive_directory_iterator(machine.root()))
        if (entry.is_directory() && !entry.is_symlink())
            fs::permissions(entry.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    // The recursive walk does not visit its own starting folder, so the root gets its bits
    // separately.
    fs::permissions(machine.root(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // Has to come after the walk, which would otherwise take write access to the logs away again.
    fs::permissions(logs, fs::perms::all);
    // The walk left 0755 here; without the owner's write bit it is 0555, so alice cannot add files
    // whether or not she owns the folder.
    fs::permissions(host(), fs::perms::owner_write, fs::perm_options::remove);
    // The returned code only tells that the call ran to its end as alice; whether the choice was
    // kept is judged from the log and the file.
    ASSERT_EQ(testing_support::asAccount("alice", [] {
        languageFile(Language::english, false);
        return platform::winerr::success;
    }), platform::winerr::success);
    EXPECT_EQ(log(), logStamp + "language: choice not kept (folder not writable), this launch only\n");
    EXPECT_EQ(readHostFile(host("language")), "fr\r\n");
}

TEST_F(ChoiceFiles, ReadingTheLanguage) {
    struct Case {
        const char* content;     // nullptr: no language file
        const char* otherEntry;  // nullptr: none
        const char* system;
        Language language;
        bool pending;
        bool guessed;
    };
    // Surrounding blanks are ignored, but case and spelling count. An unusable file falls back to
    // the system language and sets both flags: "pending de" on fr-FR gives French, pending and
    // guessed. With no language file but an appearance.json present, the answer is settled French
    // even on en-GB.
    const Case cases[] = {
        {"en\r\n", nullptr, "fr-FR", Language::english, false, false},
        {" fr ", nullptr, "en-US", Language::french, false, false},
        {"pending en", nullptr, "fr-FR", Language::english, true, false},
        {"pending  fr\n", nullptr, "en-US", Language::french, true, false},
        {"pending de", nullptr, "fr-FR", Language::french, true, true},
        {"EN", nullptr, "de-DE", Language::english, true, true},
        {"english", nullptr, "fr-CA", Language::french, true, true},
        {"\xff\xfe" "fr", nullptr, "de-DE", Language::english, true, true},
        {"EN", ".hidden", "fr-FR", Language::french, true, true},
        {nullptr, "appearance.json", "en-GB", Language::french, false, false},
        // A file that holds no choice asks again, whatever else the folder holds.
        {"en-US", "install-folders.json", "en-GB", Language::english, true, true},
        {nullptr, nullptr, " FR-be ", Language::french, true, true},
        {nullptr, nullptr, "", Language::english, true, true},
    };
    for (const auto& c : cases) {
        // Each row needs an empty folder, because a leftover entry can change the answer when
        // there is no language file.
        fs::remove_all(host());
        fs::create_directories(host());
        if (c.content) writeHostFile(host("language"), c.content);
        if (c.otherEntry) writeHostFile(host(c.otherEntry), "{}");
        const LanguageChoice choice = readLanguage(settings, c.system);
        const std::string label = std::string(c.content ? c.content : "(none)") + " / " + c.system;
        EXPECT_EQ(choice.language, c.language) << label;
        EXPECT_EQ(choice.pending, c.pending) << label;
        EXPECT_EQ(choice.guessed, c.guessed) << label;
    }
    fs::remove_all(host());
    EXPECT_EQ(readLanguage(settings, "fr").language, Language::french);  // no folder at all
}

TEST_F(ChoiceFiles, AnUnusableLanguageFileIsLoggedOnce) {
    fs::create_directories(host());
    // One byte over the limit of 63.
    writeHostFile(host("language"), std::string(64, 'x'));
    EXPECT_TRUE(readLanguage(settings, "en").guessed);
    const std::string keptAside = logStamp + "language: language could not be read, kept as language.unreadable-";
    // rfind with position 0 tests for a prefix; the rest of the name kept aside is left open.
    EXPECT_EQ(log().rfind(logStamp + "language: the language file is larger than 63 bytes, ignored\n" + keptAside, 0), 0u)
        << log();

    // Folder and log both start afresh, so the next message is again the first in the log.
    fs::remove_all(host());
    fs::create_directories(host());
    fs::remove(machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"));
    writeHostFile(host("language"), "de");
    EXPECT_TRUE(readLanguage(settings, "en").guessed);
    EXPECT_EQ(log().rfind(logStamp + "language: the language file holds no usable choice, ignored\n" + keptAside, 0), 0u)
        << log();

    fs::remove(machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"));
    fs::remove(host("language"));
    readLanguage(settings, "en");  // no file is no fault
    EXPECT_EQ(log(), "");
}

TEST_F(ChoiceFiles, StudioTheme) {
    struct Case {
        const char* content;
        bool present;
        bool dark;
    };
    // The size limit counts the raw bytes before blanks are trimmed: "dark" with 12 spaces is 16
    // bytes and accepted, with 13 it is 17 and ignored.
    const Case cases[] = {
        {"dark", true, true},
        {" dark\r\n", true, true},
        {"light", true, false},
        {"\tlight ", true, false},
        {"Dark", false, false},
        {"dim", false, false},
        {"", false, false},
        {"dark             ", false, false},  // 17 bytes
        {"dark            ", true, true},     // 16 bytes
    };
    for (const auto& c : cases) {
        writeHostFile(host("studio-theme"), c.content);
        const StudioTheme theme = studioTheme(settings);
        EXPECT_EQ(theme.present, c.present) << '"' << c.content << '"';
        // The dark flag is compared only when a theme was found.
        if (c.present) EXPECT_EQ(theme.dark, c.dark) << '"' << c.content << '"';
    }
    fs::remove(host("studio-theme"));
    EXPECT_FALSE(studioTheme(settings).present);
    // A folder in the file's place counts as no theme.
    fs::create_directories(host("studio-theme"));
    EXPECT_FALSE(studioTheme(settings).present);
}

}  // namespace
