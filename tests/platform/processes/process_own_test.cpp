/*
 * Checks what a program learns about itself: its process id and the path of its own image. Outside
 * the machine, the test compares its own answers with getpid and /proc/self/exe. In the other
 * cases the probe is copied under a Windows-form path and started through runChild, and the path
 * it reports comes back as the captured output.
 */
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"
#include "tests/platform/processes/process_probe.h"

namespace fs = std::filesystem;
using testing_support::MachineTest;

namespace {

// Uses EXPECT because ASSERT can't be used in a function that returns a value. Callers compare the
// output whole, so a trailing line break would fail them.
std::string probeOwnPath(const std::string& program) {
    platform::ChildOptions options;
    options.program = program;
    options.arguments = {"own-path"};
    options.timeout = std::chrono::seconds(20);
    const auto outcome = platform::runChild(options);
    EXPECT_TRUE(outcome.started) << program;
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    return outcome.output;
}

}  // namespace

class OwnProgram : public MachineTest {};

TEST_F(OwnProgram, IdAndPathOfThisProgramOutsideTheMachine) {
    EXPECT_EQ(platform::ownProcessId(), static_cast<platform::ProcessId>(::getpid()));
    EXPECT_EQ(platform::ownProgramPath(), fs::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(probeOwnPath(testing_support::processProbe().string()),
              fs::canonical(testing_support::processProbe()).string());
}

TEST_F(OwnProgram, PathInsideTheMachineIsWindowsForm) {
    const std::string program = "C:\\Program Files\\Harbelle\\Nexory\\TorvaNexory.exe";
    testing_support::installProbe(machine, program);
    EXPECT_EQ(probeOwnPath(program), program);
    // Started through another spelling, the program still names itself as
    // the file system spells it.
    EXPECT_EQ(probeOwnPath("c:/program files/HARBELLE/nexory/torvanexory.exe"), program);
}

TEST_F(OwnProgram, PathOnASecondDrive) {
    platform::addDrive('D');
    const std::string program = "D:\\Tools\\TorvaNexoryUpdater.exe";
    testing_support::installProbe(machine, program);
    EXPECT_EQ(probeOwnPath(program), program);
}
