// The per-user settings files as the program reads them at start, against the
// real agent and the store double: a choice the user made is never dropped
// by the first reading of a new profile.
#include <string>

#include <gtest/gtest.h>

#include "app/core/data_folders.h"
#include "app/shell/shell.h"
#include "platform/files/files.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class BadSettingsProgramTest : public program_tests::InProgramTest {};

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
