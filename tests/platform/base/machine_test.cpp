#include "platform/base/machine_standin.h"

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "support/temp_machine.h"

namespace {

class StandInMachineTest : public testing_support::MachineTest {};

TEST_F(StandInMachineTest, KnownFoldersLieOnDriveC) {
    EXPECT_TRUE(std::filesystem::is_directory(machine.host("C:\\Program Files\\Common Files")));
    EXPECT_TRUE(std::filesystem::is_directory(machine.host("C:\\ProgramData")));
    // A service account has its profile under ServiceProfiles, and S-1-5-18, the local system
    // account, under System32, not under C:\Users.
    EXPECT_EQ(platform::localAppDataFolder(torva::nexory::names::agentAccount),
              std::string("C:\\Windows\\ServiceProfiles\\") + torva::nexory::names::agentService + "\\AppData\\Local");
    EXPECT_EQ(platform::roamingAppDataFolder("alice"), "C:\\Users\\alice\\AppData\\Roaming");
    EXPECT_EQ(platform::localAppDataFolder("S-1-5-18"), "C:\\Windows\\System32\\config\\systemprofile\\AppData\\Local");
}

TEST_F(StandInMachineTest, NamesResolveIgnoringCase) {
    // Parts that exist take their spelling from the disk; New Folder and x.txt don't exist yet and
    // keep theirs.
    const auto host = platform::toHostPath("c:\\PROGRAM files\\common FILES\\New Folder\\x.txt");
    ASSERT_TRUE(host);
    EXPECT_EQ(*host, machine.root() / "drives" / "C" / "Program Files" / "Common Files" / "New Folder" / "x.txt");
    EXPECT_EQ(platform::fromHostPath(*host), "C:\\Program Files\\Common Files\\New Folder\\x.txt");
}

TEST_F(StandInMachineTest, HostPathOfALinkMapsToTheLinkItself) {
    std::filesystem::create_directories(machine.host("C:\\Target"));
    const auto link = machine.host("C:\\ProgramData") / "link";
    std::filesystem::create_directory_symlink(machine.host("C:\\Target"), link);
    // Following the link would give C:\Target instead.
    EXPECT_EQ(platform::fromHostPath(link), "C:\\ProgramData\\link");
}

TEST_F(StandInMachineTest, UnknownDriveAndRelativePathsHaveNoHostPath) {
    EXPECT_FALSE(platform::toHostPath("Q:\\x"));
    EXPECT_FALSE(platform::toHostPath("relative\\x"));
    // Adding the drive is enough for its paths to resolve, in either case of the letter.
    platform::addDrive('D');
    EXPECT_TRUE(platform::toHostPath("d:\\x"));
}

TEST_F(StandInMachineTest, MachineIdentifierIsStable) {
    const std::string id = platform::machineIdentifier();
    EXPECT_EQ(id.size(), 32u);
    // Preparing the same root again must keep the identifier already there.
    platform::prepareMachine(machine.root());
    EXPECT_EQ(platform::machineIdentifier(), id);
}

}  // namespace
