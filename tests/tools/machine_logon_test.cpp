// The machine tool's logon of an interactive user (`nexory-machine desktop
// USER`, run as root), as users of the machine attack it: the user herself
// swaps a folder of her profile for a link to a file only root may touch,
// over and over while the logon runs; another user tries to read what her
// programs keep in her profile.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/machine.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using platform::winerr::success;

class MachineLogonTest : public ts::MachineTest {
protected:
    void SetUp() override {
        if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
        fs::permissions(machine.root(), fs::perms(0755));
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        ASSERT_TRUE(platform::addInteractiveUser("bob"));
    }
    // The logon; no program is placed, so nothing runs after it.
    static void logOn(const std::string& user) {
        platform::ChildOptions options;
        options.program = (ts::buildDir() / "tools" / "nexory-machine").string();
        options.arguments = {"desktop", user};
        options.timeout = std::chrono::seconds(20);
        (void)platform::runChild(options);
    }
};

TEST_F(MachineLogonTest, ALinkSwappedInDuringTheLogonGivesTheUserNothingOfRoots) {
    logOn("alice");
    const fs::path local = machine.host(platform::localAppDataFolder("alice"));
    ASSERT_TRUE(fs::is_directory(local));
    const fs::path secret = machine.root() / "root-only";
    ts::writeHostFile(secret, "the machine's");
    ::chmod(secret.c_str(), 0600);

    // Her own folder and a link to root's file trade places without end.
    ts::AccountWorker alice("alice", [&] {
        const fs::path swap = local.string() + ".swap";
        if (::symlink(secret.c_str(), swap.c_str()) != 0) return platform::winerr::accessDenied;
        std::thread([local, swap] {
            for (;;) ::renameat2(AT_FDCWD, local.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
        }).detach();
        return success;
    });
    ASSERT_EQ(alice.setupResult(), success);
    for (int i = 0; i < 40; ++i) logOn("alice");
    alice.end();

    struct stat st {};
    ASSERT_EQ(::stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "root's file was given to the user";
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(MachineLogonTest, WhatHerProgramsKeepInHerProfileIsHersAlone) {
    logOn("alice");
    const std::string file = platform::roamingAppDataFolder("alice") + "\\TORVA\\Nexory\\gestures.jsonl";
    ASSERT_EQ(ts::asAccount("alice", [&] {
                  // Written as programs write, with the host's default mode.
                  std::error_code ec;
                  fs::create_directories(machine.host(file).parent_path(), ec);
                  std::ofstream(machine.host(file)) << "{\"gesture\":\"install\"}\n";
                  return fs::exists(machine.host(file)) ? success : platform::winerr::accessDenied;
              }),
              success);
    for (const std::string& folder : {platform::profileFolder("alice"), platform::profileFolder("alice") + "\\AppData",
                                      platform::localAppDataFolder("alice"), platform::roamingAppDataFolder("alice")}) {
        struct stat st {};
        ASSERT_EQ(::stat(machine.host(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 077, 0u) << folder;
    }
    EXPECT_EQ(ts::asAccount("bob", [&] {
                  const int fd = ::open(machine.host(file).c_str(), O_RDONLY);
                  if (fd >= 0) ::close(fd);
                  return fd >= 0 ? success : platform::winerr::accessDenied;
              }),
              platform::winerr::accessDenied);
}

}  // namespace
