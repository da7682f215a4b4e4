#include "updater/base/updater_lock.h"

#include <thread>

#include "common/names/names.h"
#include "platform/processes/process.h"
#include "tests/updater/updater_fixture.h"

namespace {

using namespace torva::nexory::updates;

class UpdaterLockTest : public updater_testing::UpdaterTest {};

std::string holderProgram() { return (testing_support::buildDir() / "test-programs" / "updater-lock-holder").string(); }

TEST_F(UpdaterLockTest, LockIsExclusiveAndTheSelfTestLockIsItsOwn) {
    const std::string name = torva::nexory::names::updaterService;
    UpdaterLock first(name, std::chrono::milliseconds(0));
    ASSERT_TRUE(first.hasMutex());
    ASSERT_TRUE(first.acquired());
    EXPECT_FALSE(first.abandoned());
    {
        const auto started = std::chrono::steady_clock::now();
        const UpdaterLock second(name, std::chrono::milliseconds(150));
        EXPECT_TRUE(second.hasMutex());
        EXPECT_FALSE(second.acquired());
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(150));
        const UpdaterLock selfTest(name + std::string(selfTestLockSuffix), std::chrono::milliseconds(0));
        EXPECT_TRUE(selfTest.acquired());
    }
    // Another process waits for the lock and gets it once it is released.
    std::thread release([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        first = UpdaterLock("unused", std::chrono::milliseconds(0));
    });
    platform::ChildOptions child;
    child.program = holderProgram();
    child.arguments = {name, "hold", "0"};
    child.timeout = std::chrono::seconds(20);
    const auto outcome = platform::runChild(child);
    release.join();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output, "acquired\n");
}

TEST_F(UpdaterLockTest, LockOfADeadHolderIsAcquiredAsAbandoned) {
    platform::ChildOptions child;
    child.program = holderProgram();
    child.arguments = {torva::nexory::names::updaterService, "die"};
    child.timeout = std::chrono::seconds(20);
    const auto outcome = platform::runChild(child);
    ASSERT_EQ(outcome.output, "acquired\n");
    const UpdaterLock lock(torva::nexory::names::updaterService, std::chrono::milliseconds(0));
    EXPECT_TRUE(lock.acquired());
    EXPECT_TRUE(lock.abandoned());
}

TEST_F(UpdaterLockTest, NoLockWhenItsPlaceCannotBeOpened) {
    // Something that is not a private folder of ours in the lock's place.
    std::filesystem::remove_all(machine.root() / "locks");  // the machine's own locks are made with it
    testing_support::writeHostFile(machine.root() / "locks", "planted");
    const UpdaterLock lock(torva::nexory::names::updaterService, std::chrono::milliseconds(0));
    EXPECT_FALSE(lock.hasMutex());
    EXPECT_FALSE(lock.acquired());
    EXPECT_FALSE(UpdaterLock("bad\\name", std::chrono::milliseconds(0)).hasMutex());
}

TEST_F(UpdaterLockTest, UsersCannotReachTheLock) {
    SKIP_UNLESS_ROOT();
    { const UpdaterLock made(torva::nexory::names::updaterService, std::chrono::milliseconds(0)); }
    const uid_t alice = userUid();
    platform::ChildOptions child;
    child.program = "/bin/sh";
    child.arguments = {"-c", "setpriv --reuid=" + std::to_string(alice) + " --regid=" + std::to_string(alice) +
                                 " --clear-groups " + holderProgram() + " " + std::string(torva::nexory::names::updaterService) + " hold 0"};
    child.timeout = std::chrono::seconds(20);
    const auto outcome = platform::runChild(child);
    // No lock for a user (whether it cannot reach the machine or the lock's folder).
    EXPECT_NE(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("acquired"), std::string::npos);
}

}  // namespace
