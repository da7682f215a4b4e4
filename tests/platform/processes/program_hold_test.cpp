// The hold on a process's program: it sees the process run the same program
// until the process exec's another one or ends, and the held image is the
// one that program runs.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/processes/program_hold.h"
#include "platform/services/process_records.h"
#include "tests/platform/processes/process_probe.h"

namespace {

using testing_support::MachineTest;

class ProgramHoldTest : public MachineTest {};

TEST_F(ProgramHoldTest, SeesTheProgramUntilTheProcessRunsAnotherOrEnds) {
    const std::string probe = testing_support::processProbe().string();
    // A child of this program that becomes the probe after a while.
    const pid_t child = ::fork();
    if (child == 0) {
        ::usleep(400000);
        ::execl(probe.c_str(), probe.c_str(), "sleep", "5000", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    const auto held = platform::holdRunningImage(static_cast<platform::ProcessId>(child));
    ASSERT_TRUE(held) << held.error();
    EXPECT_FALSE(held->managerAnswered);  // this process may look into its own child
    EXPECT_EQ(held->image.creationTime, platform::creationTimeOf(static_cast<platform::ProcessId>(child)));
    EXPECT_TRUE(held->hold->held());

    // After the exec: the same process, another program.
    for (int i = 0; i < 300 && held->hold->held(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(held->hold->held());
    EXPECT_TRUE(platform::processAlive(static_cast<platform::ProcessId>(child)));
    const auto again = platform::holdRunningImage(static_cast<platform::ProcessId>(child));
    ASSERT_TRUE(again);
    EXPECT_NE(again->image.file, held->image.file);
    EXPECT_TRUE(again->hold->held());

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(again->hold->held());
    EXPECT_FALSE(platform::holdRunningImage(static_cast<platform::ProcessId>(child)));
    EXPECT_FALSE(platform::holdRunningImage(0));
}

}  // namespace
