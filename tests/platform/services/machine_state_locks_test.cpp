// Locks of the machine's own state as a user would attack them: another
// user locks every file and folder of the stand-in's state that he can open,
// and the administrator's opens, registry and account changes, pipe servers
// and service manager start all the same, without waiting on him.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "platform/pipes/local_pipe.h"
#include "platform/registry/registry.h"
#include "platform/security/accounts.h"
#include "platform/security/profile_folders.h"
#include "platform/security/security_standin.h"
#include "platform/services/service_manager.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/bounded_run.h"
#include "support/service_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using testing_support::AccountWorker;

// Everything of the root but the drives: the stand-in's own machinery. Each
// entry bob may open is kept open, flocked and (files) byte-locked whole.
WinCode lockEverythingOpenable(const fs::path& root) {
    std::error_code ec;
    const auto lockEntry = [](const fs::path& path, bool folder) {
        int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_NOFOLLOW);
        const bool writable = fd >= 0 && !folder;
        if (fd < 0 && !folder) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd < 0) return;
        ::flock(fd, LOCK_EX | LOCK_NB);
        if (!folder) {
            struct ::flock whole {};
            whole.l_type = writable ? F_WRLCK : F_RDLCK;
            whole.l_whence = SEEK_SET;
            ::fcntl(fd, F_OFD_SETLK, &whole);
        }
    };  // the descriptor stays open as long as bob's process lives
    lockEntry(root, true);
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        if (it.depth() == 0 && it->path().filename() == "drives") {
            it.disable_recursion_pending();
            continue;
        }
        const auto status = it->symlink_status(ec);
        if (fs::is_directory(status)) lockEntry(it->path(), true);
        if (fs::is_regular_file(status)) lockEntry(it->path(), false);
    }
    return winerr::success;
}

class MachineStateLockTest : public testing_support::ServiceMachineTest {
protected:
    void SetUp() override {
        fs::permissions(machine.root(), fs::perms(0755));
        ServiceMachineTest::SetUp();
        if (!accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
        const auto alice = addInteractiveUser("alice");
        ASSERT_TRUE(alice);
        ASSERT_EQ(prepareProfile(*alice), winerr::success);  // her logon: the profile that holds her hive
        ASSERT_TRUE(addInteractiveUser("bob"));
    }
    // A change of the process's own user hive.
    static WinCode ownHiveChange(const char* value) {
        auto key = reg::createKey(reg::Root::currentUser, "Software\\Probe", reg::allAccess);
        return key ? reg::setString(key->key, value, "1") : key.error();
    }
};

TEST_F(MachineStateLockTest, NoUserCanHoldALockTheMachineDependsOn) {
    // Every lock of the machine exists once: a registry and an accounts change,
    // a served pipe, the service manager (stopped, so that bob may try its lock first).
    auto key = reg::createKey(reg::Root::localMachine, "SOFTWARE\\Probe", reg::allAccess);
    ASSERT_TRUE(key);
    ASSERT_EQ(reg::setString(key->key, "before", "1"), winerr::success);
    { auto served = PipeListener::create("probe.pipe"); ASSERT_TRUE(served); }
    ASSERT_EQ(testing_support::asAccount("alice", [] { return ownHiveChange("before"); }), winerr::success);
    ASSERT_EQ(shutdownServiceManager(), winerr::success);
    for (int i = 0; i < 100 && fs::exists(machine.root() / "services" / "scm.sock"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    AccountWorker bob("bob", [&] { return lockEverythingOpenable(machine.root()); });
    ASSERT_EQ(bob.setupResult(), winerr::success);

    const struct {
        const char* what;
        std::function<WinCode()> work;
    } checks[] = {
        {"an open that records its share mode",
         [] {
             auto file = openFile("C:\\ProgramData\\probe.txt", accessWrite, shareNone, Disposition::createAlways);
             return file ? winerr::success : file.error();
         }},
        {"a registry change",
         [] {
             auto probe = reg::createKey(reg::Root::localMachine, "SOFTWARE\\Probe", reg::allAccess);
             return probe ? reg::setString(probe->key, "after", "1") : probe.error();
         }},
        {"another user's change of her own hive",
         [] { return testing_support::asAccount("alice", [] { return ownHiveChange("after"); }); }},
        {"a new account",
         [] {
             auto carol = addInteractiveUser("carol");
             return carol ? winerr::success : carol.error();
         }},
        {"a pipe server",
         [] {
             auto served = PipeListener::create("probe.pipe");
             return served ? winerr::success : served.error();
         }},
        {"the service manager's start",
         [] {
             auto manager = openServiceManager(svc::managerConnect);
             return manager ? winerr::success : manager.error();
         }},
    };
    for (const auto& check : checks) {
        SCOPED_TRACE(check.what);
        EXPECT_EQ(testing_support::runWithin(std::chrono::seconds(5), check.work), winerr::success);
    }
}

}  // namespace
