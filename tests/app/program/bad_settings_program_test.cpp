// The per-user files as the program meets them at start, against the real
// agent and the store double: a settings file it cannot read is kept aside
// before anything writes it again, an unreadable language asks again, the
// installer's leftovers of a killed run go, and a choice the user made is
// never dropped by the first reading of a new profile.
#include <string>

#include <gtest/gtest.h>

#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "app/core/service_hooks.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "platform/base/known_folders.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class BadSettingsProgramTest : public program_tests::InProgramTest {
protected:
    std::vector<std::string> entries(const std::string& folder, const std::string& pattern) {
        std::vector<std::string> names;
        if (const auto listed = platform::listFolder(folder, pattern))
            for (const auto& entry : *listed) names.push_back(entry.name);
        return names;
    }
};

TEST_F(BadSettingsProgramTest, WhatAStartCannotReadIsKeptAsideAndTheLanguageAskedAgain) {
    if (ranInside()) return;
    const std::string folder = userDataFolder();
    ASSERT_EQ(platform::createFolders(folder), platform::winerr::success);
    // An installation of some age: its appearance file, its choices damaged.
    ASSERT_EQ(platform::writeFileReplacing(userFile("appearance.json"), "{}"), platform::winerr::success);
    const std::string formats = "{\r\n  \"version\": 1,\r\n  \"choo";
    ASSERT_EQ(platform::writeFileReplacing(userFile("plugin-formats.json"), formats), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(userFile("language"), std::string("\x00\xff", 2)), platform::winerr::success);
    ASSERT_EQ(platform::createFolders(platform::joinPath(userFile("install-folders.json"), "x")), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(userFile("studio-theme"), ""), platform::winerr::success);
    // What an install killed mid-download left in the account's Temp folder.
    const std::string temp = platform::joinPath(platform::knownFolderPath(platform::KnownFolderId::localAppData), "Temp");
    const std::string leftover = platform::joinPath(temp, "harbelle-install-0123456789abcdef0123456789abcdef");
    ASSERT_EQ(platform::createFolders(leftover), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(leftover, "sonwick-vst3.zip"), std::string(65536, 'z')),
              platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(leftover, "in-use"), ""), platform::winerr::success);

    startProgram("", true);
    EXPECT_TRUE(languageToChoose.load()) << "the first-start language question is asked again";
    EXPECT_EQ(machineText(userFile("language")), "pending en\r\n") << "the system's language, as a proposal";
    EXPECT_EQ(platform::entryKind(leftover), platform::EntryKind::missing);
    ASSERT_TRUE(pumpUntil([&] { return panel().languageChoiceShown(); }, 20000)) << "the language question shows";
    panel().englishButton.triggerClick();  // the user answers it
    pump(500);
    signIn();
    pump(2000);
    for (const char* name : {"plugin-formats.json", "language", "install-folders.json", "studio-theme"}) {
        SCOPED_TRACE(name);
        const auto aside = entries(folder, std::string(name) + ".unreadable-*");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_NE(machineText(programLogFile()).find(std::string(": ") + name + " could not be read, kept as " + aside[0]),
                  std::string::npos);
    }
    EXPECT_EQ(machineText(platform::joinPath(folder, entries(folder, "plugin-formats.json.unreadable-*")[0])), formats);
    EXPECT_TRUE(platform::folderExists(platform::joinPath(folder, entries(folder, "install-folders.json.unreadable-*")[0])));
}

// A profile carried to a new computer: the beta of Fable Keys was chosen, and
// nothing of it is installed here yet.
TEST_F(BadSettingsProgramTest, ABetaChoiceOutlivesTheFirstReadingOfANewComputer) {
    if (ranInside()) return;
    const std::string choices = "{\r\n  \"beta\": [\"fable-keys\"]\r\n}\r\n";
    ASSERT_EQ(platform::createFolders(userDataFolder()), platform::winerr::success);
    ASSERT_EQ(platform::writeFileReplacing(userFile("beta-choices.json"), choices), platform::winerr::success);
    startProgram();
    signIn();
    ASSERT_TRUE(pumpUntil([&] { return shell().currentSession().installed.known; }, 30000))
        << "the inventory of this computer is taken";
    // A reading of the catalogue once the inventory is known reconciles the
    // choices with what is installed.
    ASSERT_TRUE(shell().handleKey(juce::KeyPress(juce::KeyPress::F5Key)));
    pump(6000);
    EXPECT_EQ(machineText(userFile("beta-choices.json")), choices);
}

}  // namespace
