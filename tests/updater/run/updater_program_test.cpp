// The updater program itself, started as a console program and as a service
// of the machine's service manager.
#include <sys/stat.h>

#include <thread>

#include "common/names/names.h"
#include "platform/processes/process.h"
#include "platform/services/service_manager.h"
#include "updater/base/updater_lock.h"
#include "tests/updater/installation_fixture.h"
#include "tests/updater/updater_fixture.h"

namespace {

using updater_testing::UpdaterTest;

// Starts a copy of the built program as a child process against the folders that UpdaterTest lays
// out, so the tests judge what a console caller gets: the exit code and the printed text.
class UpdaterProgramTest : public UpdaterTest {
protected:
    void SetUp() override {
        // The base has to run first: copy_file makes no parent folders and throws when the
        // installation folder is not there yet.
        UpdaterTest::SetUp();
        program = std::string(updater_testing::installPath) + "\\TorvaNexoryUpdater.exe";
        std::filesystem::copy_file(testing_support::buildDir() / "TorvaNexoryUpdater", host(program));
    }

    platform::ChildOutcome runUpdater(const std::vector<std::string>& arguments) {
        platform::ChildOptions child;
        child.program = program;
        child.arguments = arguments;
        // Bounds a child that hangs, so that the test fails instead of blocking the whole test
        // program.
        child.timeout = std::chrono::seconds(60);
        return platform::runChild(child);
    }

    std::string resultFile() {
        auto text = platform::readTextFile(std::string(updater_testing::updatesPath) + "\\last-result.txt", 4096);
        return text ? *text : "<none>";
    }

    std::string program;
};

// The updater as a setup installs it, with the services in the machine's manager.
class InstalledUpdaterTest : public install_testing::InstallationTest {
protected:
    std::string resultFile() {
        auto text = platform::readTextFile(install_testing::updatesFolder + "\\last-result.txt", 4096);
        return text ? *text : "<none>";
    }
};

// "pending" whose marker is a folder: repair cannot recreate the marker and
// leaves the folder read-only for users, and the run finds it unusable.
void breakPendingMarker() {
    // The marker file must be deleted before the folder is made, because both use the same name.
    const std::string keep = std::string(updater_testing::pendingPath) + "\\.keep";
    ASSERT_EQ(platform::deleteFile(keep), platform::winerr::success);
    ASSERT_EQ(platform::createFolders(keep), platform::winerr::success);
}

// The first two lines come from the repair and the last from the run that follows it. The tests
// expect the same three lines in the result file, each ended by a newline.
const std::vector<std::string> unusablePendingLines = {"repair acl-pending locked", "repair acl-keep failed",
                                                       "rejected folder"};

// Takes one installation through three states in turn: intact, with an unusable "pending", and
// with an installation folder open to everyone. The damage is not undone between them, so the
// order matters.
TEST_F(InstalledUpdaterTest, ApplyPrintsTheOutcomeAndPublishesIt) {
    completeInstallation();
    auto outcome = runUpdater({"--apply"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{"nothing-pending"});
    EXPECT_EQ(resultFile(), "nothing-pending\n");

    breakPendingMarker();
    outcome = runUpdater({"--apply"});
    // The console exit code only tells that the run was rejected; the run's own code, 12 here, is
    // looked for in the service log below.
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.lines, unusablePendingLines);
    EXPECT_EQ(resultFile(), "repair acl-pending locked\nrepair acl-keep failed\nrejected folder\n");
    const auto log = platform::readTextFile(install_testing::updatesFolder + "\\service.log", 1 << 16);
    ASSERT_TRUE(log);
    // The leading space and the closing newline tie the match to the end of a log line, whatever
    // stands before it on that line.
    EXPECT_NE(log->find(" run rejected folder\n"), std::string::npos);
    EXPECT_NE(log->find(" run exit 12\n"), std::string::npos);

    // With the installation folder writable for everyone the run is rejected before its repair, so
    // no repair lines precede the rejection, although "pending" is still broken.
    ASSERT_EQ(::chmod(machine.host(install_testing::installFolder).c_str(), 0777), 0);
    outcome = runUpdater({"--apply"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.lines, std::vector<std::string>{"rejected installation"});
    // "--repair" answers the same open folder with 10, while "--apply" gives the general 1.
    EXPECT_EQ(runUpdater({"--repair"}).exitCode, 10);
}

TEST_F(UpdaterProgramTest, VerbsAndTheirExitCodes) {
    auto byHand = runUpdater({});
    EXPECT_EQ(byHand.exitCode, 3);
    EXPECT_EQ(byHand.output, "Harbelle Nexory updater: started on demand by Harbelle Nexory.\n");
    // One case for each way to misuse the arguments: wrong letter case, an extra argument after a
    // complete verb, a missing path, an unknown verb. They all end in 2, apart from the 1 of a
    // location that was checked and refused.
    for (const std::vector<std::string>& wrong :
         std::vector<std::vector<std::string>>{{"--APPLY"}, {"--apply", "x"}, {"--check-location"}, {"--help"},
                                               {"--check-location", "C:\\", "x"}}) {
        EXPECT_EQ(runUpdater(wrong).exitCode, 2) << wrong[0];
    }
    auto ok = runUpdater({"--check-location", updater_testing::installPath});
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.output, "location ok\n");
    // A path without a drive is refused with a number of its own, 17, which differs from the 25 of
    // the open folder below.
    auto relative = runUpdater({"--check-location", "Program Files"});
    EXPECT_EQ(relative.exitCode, 1);
    EXPECT_EQ(relative.output, "location unprotected 17\n");
    ASSERT_EQ(platform::createFolders("C:\\Open\\Plugins"), platform::winerr::success);
    // The mode is changed on the parent, while the question below is about the folder "Plugins"
    // inside it.
    chmodHost("C:\\Open", 0777);
    EXPECT_EQ(runUpdater({"--check-location", "C:\\Open\\Plugins"}).output, "location unprotected 25\n");
    EXPECT_EQ(runUpdater({"--repair"}).exitCode, 0);
    const auto selfTest = runUpdater({"--selftest"});
    EXPECT_EQ(selfTest.exitCode, 0) << selfTest.output;
    // rfind from position 0 is a "starts with" test: it gives 0 only when the output begins with
    // the prefix, so the rest of the line may vary.
    EXPECT_EQ(selfTest.output.rfind("selftest ok ", 0), 0u) << selfTest.output;
    {
        // A second self-test next to a running one does not wait.
        const torva::nexory::updates::UpdaterLock running(std::string(torva::nexory::names::updaterService) + ".selftest", std::chrono::milliseconds(0));
        // The child can only collide with a lock that this process really holds. The enclosing
        // block ends the lock's life before the last self-test, which must meet the open folder
        // and not the lock.
        ASSERT_TRUE(running.acquired());
        EXPECT_EQ(runUpdater({"--selftest"}).exitCode, 14);
    }
    // Comes last because the folder stays open: the same self-test that gave 0 above now gives 10.
    chmodHost(updater_testing::installPath, 0777);
    EXPECT_EQ(runUpdater({"--selftest"}).exitCode, 10);
}

// Runs the updater twice through the service manager and reads the result from the service status,
// where a console run would give an exit code.
TEST_F(InstalledUpdaterTest, ServiceRunReportsTheRunCodeWhenItStops) {
    completeInstallation();
    auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
    ASSERT_TRUE(manager);
    auto service = platform::openService(*manager, torva::nexory::names::updaterService, platform::svc::allAccess);
    ASSERT_TRUE(service) << service.error();

    // Starts the service, waits for it to stop and returns the last status that was read. If it
    // does not stop in time, that status still holds another state, and the caller's check of
    // currentState fails.
    const auto runOnce = [&]() {
        // A stopped service's process may still be ending: the manager refuses a start until it has.
        platform::WinCode started = platform::startService(*service);
        // Up to 250 tries 20 ms apart, about 5 seconds. Only "already running" is retried; another
        // error leaves the loop at once and fails the check below.
        for (int i = 0; i < 250 && started == platform::winerr::serviceAlreadyRunning; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            started = platform::startService(*service);
        }
        EXPECT_EQ(started, platform::winerr::success);
        platform::ServiceStatus last;
        // Up to 500 polls 20 ms apart, about 10 seconds. A failed query keeps the status of the
        // poll before it.
        for (int i = 0; i < 500; ++i) {
            if (auto s = platform::queryServiceStatus(*service)) {
                last = *s;
                if (s->currentState == platform::svc::stopped) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return last;
    };
    platform::ServiceStatus stopped = runOnce();
    EXPECT_EQ(stopped.currentState, platform::svc::stopped);
    EXPECT_EQ(stopped.win32ExitCode, 0u);
    EXPECT_EQ(stopped.serviceSpecificExitCode, 0u);
    EXPECT_EQ(resultFile(), "nothing-pending\n");

    breakPendingMarker();
    stopped = runOnce();
    EXPECT_EQ(stopped.currentState, platform::svc::stopped);
    // By the convention of Windows services, this value says that the real code stands in
    // serviceSpecificExitCode: here 12, the code that the "--apply" test finds in the log as "run
    // exit 12".
    EXPECT_EQ(stopped.win32ExitCode, platform::winerr::serviceSpecificError);
    EXPECT_EQ(stopped.serviceSpecificExitCode, 12u);
    EXPECT_EQ(resultFile(), "repair acl-pending locked\nrepair acl-keep failed\nrejected folder\n");

    // It accepts no control while it runs and stops by itself.
    auto status = platform::queryServiceStatus(*service);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->controlsAccepted, 0u);
}

}  // namespace
