// The setup's placing of the programs over an installation whose desktop
// program runs: Windows keeps a running program's file from being deleted
// or replaced, but lets it be renamed; the setup sets the running file
// aside and places the new one under its name, so the running windows can
// tell that they run from a set-aside copy.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "installer/setup/setup_steps.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "support/file_holder.h"
#include "support/temp_machine.h"

namespace {

namespace ts = testing_support;
namespace setup = torva::nexory::setup;

std::string imageOf(std::uint32_t pid) {
    for (const auto& p : platform::processList())
        if (p.pid == pid) return p.imagePath;
    return {};
}

class RunningDesktopProgram : public ts::MachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::createFolders(setup::installFolder()), platform::winerr::success);
        const auto program = machine.host(setup::desktopProgram());
        std::filesystem::copy_file(ts::fileHolderProgram(), program);
        ASSERT_EQ(platform::writeFileReplacing("C:\\ProgramData\\held.txt", "held"), platform::winerr::success);
        window.emplace("C:\\ProgramData\\held.txt", platform::accessRead, platform::shareAll, program.string());
        ASSERT_TRUE(window->held()) << window->status();
    }
    std::optional<ts::FileHolder> window;
};

TEST_F(RunningDesktopProgram, ItsFileIsNeverDeletedOrReplacedButMayBeRenamed) {
    const std::string program = setup::desktopProgram();
    EXPECT_EQ(platform::deleteFile(program), platform::winerr::accessDenied);
    ASSERT_EQ(platform::writeFileReplacing("C:\\ProgramData\\other.exe", "other"), platform::winerr::success);
    EXPECT_EQ(platform::moveReplacing("C:\\ProgramData\\other.exe", program), platform::winerr::accessDenied);
    EXPECT_EQ(platform::renameNoReplace(program, program + ".aside"), platform::winerr::success);
    EXPECT_EQ(platform::deleteFile(program + ".aside"), platform::winerr::accessDenied);
}

TEST_F(RunningDesktopProgram, TheSetupSetsItAsideAndPlacesTheNewProgramUnderItsName) {
    const std::string fresh = "the new program";
    const auto placed = setup::placeFile(setup::desktopProgram(), setup::Bytes(reinterpret_cast<const std::uint8_t*>(fresh.data()), fresh.size()), true);
    ASSERT_TRUE(placed.ok()) << placed.what << " " << placed.code;
    EXPECT_EQ(*platform::readTextFile(setup::desktopProgram(), 100), fresh);
    const std::string aside = setup::installFolder() + "\\TorvaNexory.previous.exe";
    EXPECT_TRUE(platform::pathsEqual(imageOf(static_cast<std::uint32_t>(window->pid())), aside)) << imageOf(static_cast<std::uint32_t>(window->pid()));
    const auto host = ts::readHostFile(machine.root() / "files" / "delete-at-restart.txt");
    EXPECT_NE(host.find(aside), std::string::npos) << host;
}

}  // namespace
