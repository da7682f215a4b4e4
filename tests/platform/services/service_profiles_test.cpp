// A service account's profile as the service manager prepares it: private to
// the account, and made without following the links the account may plant
// in it between two starts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/base/machine.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "tests/platform/services/scm_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using scm_testing::ServiceManagerTest;
using testing_support::asAccount;

constexpr const char* serviceAccount = torva::nexory::names::agentAccount;

// Uses lstat so that a link is described itself and not its target. On failure the test is marked
// failed and the zeroed struct is returned.
struct stat entryStat(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st;
}

class ServiceProfileTest : public ServiceManagerTest {
protected:
    void SetUp() override {
        ServiceManagerTest::SetUp();
        // The skip ends SetUp and keeps the test body from running.
        if (!accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    }
    static void runOnce(const ServiceHandle& service) {
        // The last run's process may still be leaving after it reported STOPPED.
        WinCode started = winerr::serviceAlreadyRunning;
        // The starting value only serves to enter the loop. Any other result ends it at once, and
        // a process that is slow to leave gets about 5 seconds, 250 waits of 20 ms.
        for (int i = 0; i < 250 && started == winerr::serviceAlreadyRunning; ++i) {
            started = startService(service);
            if (started == winerr::serviceAlreadyRunning) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_EQ(started, winerr::success);
        ASSERT_EQ(waitForState(service, svc::running).currentState, svc::running);
        ASSERT_TRUE(controlService(service, svc::controlStop));
        // Waiting for the stop lets the caller work on the profile after the service's run and
        // start the service again.
        ASSERT_EQ(waitForState(service, svc::stopped).currentState, svc::stopped);
    }
};

TEST_F(ServiceProfileTest, IsTheAccountsOwnAndClosedToOtherUsers) {
    ASSERT_TRUE(addInteractiveUser("alice"));
    runOnce(create("ScmProfilePrivate"));
    const auto account = lookupAccountName(serviceAccount);
    ASSERT_TRUE(account);
    // AppData is checked as well as the two folders inside it, since a parent left to another
    // owner would let that owner replace them.
    for (const std::string& folder : {profileFolder(serviceAccount), profileFolder(serviceAccount) + "\\AppData",
                                      localAppDataFolder(serviceAccount), roamingAppDataFolder(serviceAccount)}) {
        SCOPED_TRACE(folder);
        const struct stat st = entryStat(machine.host(folder));
        EXPECT_EQ(st.st_uid, *posixUidOf(*account));
        // The mask keeps the permission bits with set-uid, set-gid and sticky, so the mode must be
        // exactly 0700 with none of these set.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    // The service wrote its probe there; another user reads nothing of it.
    const fs::path probe = machine.host(localAppDataFolder(serviceAccount) + "\\probe.txt");
    // The file must be there first: the code below turns any failed open into accessDenied, and a
    // missing probe would pass as a refusal.
    ASSERT_TRUE(fs::exists(probe));
    EXPECT_EQ(asAccount("alice",
                        [&] {
                            const int fd = ::open(probe.c_str(), O_RDONLY);
                            if (fd >= 0) ::close(fd);
                            return fd >= 0 ? winerr::success : winerr::accessDenied;
                        }),
              winerr::accessDenied);
}

TEST_F(ServiceProfileTest, LinksTheAccountPlantedAreNeverFollowed) {
    const ServiceHandle service = create("ScmProfileLinks");
    // The first run creates the profile, so the account has folders of its own to replace with
    // links.
    runOnce(service);
    // Root's files the account would like to own: a program and a folder.
    const fs::path program = machine.host(scm_testing::serviceProgram);
    const fs::path folder = program.parent_path();
    const struct stat programBefore = entryStat(program);
    const struct stat folderBefore = entryStat(folder);
    // The comparison means something only if the program belongs to root beforehand. Otherwise a
    // change of owner could go unnoticed.
    ASSERT_EQ(programBefore.st_uid, 0u);

    const fs::path local = machine.host(localAppDataFolder(serviceAccount));
    const fs::path roaming = machine.host(roamingAppDataFolder(serviceAccount));
    // The swap runs as the service's account, to show that it can do this with its own rights
    // alone.
    ASSERT_EQ(asAccount(serviceAccount,
                        [&] {
                            std::error_code ec;
                            fs::remove_all(local, ec);
                            fs::remove_all(roaming, ec);
                            // If a folder could not be removed, creating the link in its place
                            // fails, so errors of the removals still surface through ec.
                            fs::create_symlink(program, local, ec);
                            if (!ec) fs::create_directory_symlink(folder, roaming, ec);
                            return ec ? winerr::accessDenied : winerr::success;
                        }),
              winerr::success);

    // The manager now prepares the profile with both links in place, and the service must still
    // start, run and stop.
    runOnce(service);
    const struct stat programAfter = entryStat(program);
    const struct stat folderAfter = entryStat(folder);
    // Had a link been followed, its target would have taken the account's uid or the private mode
    // 0700. Owner and mode are therefore compared on the targets themselves.
    EXPECT_EQ(programAfter.st_uid, 0u);
    EXPECT_EQ(programAfter.st_mode, programBefore.st_mode);
    EXPECT_EQ(folderAfter.st_uid, folderBefore.st_uid);
    EXPECT_EQ(folderAfter.st_mode, folderBefore.st_mode);
    EXPECT_TRUE(fs::is_symlink(local));  // left as the account made it
}

}  // namespace
