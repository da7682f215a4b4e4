// Where a user's hive lives, as another user of the machine attacks it:
// bob plants files under the names the hive's writers use (its temporary
// names, the hive's own name before a new user's first logon), and neither
// the administrator's write nor alice's logon ever lands in them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/machine.h"
#include "platform/registry/registry.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using testing_support::AccountWorker;

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A process of the administrator's that writes `value` into the loaded hive
// of `sid` once it is told to: its pid is known before it writes.
struct PendingWrite {
    pid_t pid = -1;
    int go = -1;

    PendingWrite(const std::string& sid, const std::string& value) {
        int proceed[2];
        if (::pipe(proceed) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(proceed[1]);
            char c = 0;
            if (::read(proceed[0], &c, 1) != 1) ::_exit(3);
            auto key = reg::createKey(reg::Root::users, sid + "\\Software\\Probe", reg::allAccess);
            ::_exit(key && reg::setString(key->key, "Secret", value) == winerr::success ? 0 : 1);
        }
        ::close(proceed[0]);
        go = proceed[1];
    }
    int finish() {
        const char c = 1;
        if (::write(go, &c, 1) != 1) return -1;
        ::close(go);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

class UserHivePlaceTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        if (!accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
        fs::permissions(machine.root(), fs::perms(0755));
        const auto a = addInteractiveUser("alice");
        ASSERT_TRUE(a);
        alice = *a;
        ASSERT_TRUE(addInteractiveUser("bob"));
    }
    // Her logon, as the machine tool plays it.
    WinCode logOn(const Account& account) {
        if (const WinCode listed = reg::registerUserProfile(account.sid, account.name); listed != winerr::success)
            return listed;
        const WinCode loaded = reg::loadUserHive(account.sid);
        return loaded == winerr::alreadyExists ? winerr::success : loaded;
    }
    Account alice;
};

// Every folder a writer of alice's hive could use, and every temporary name
// it could give for the writer's pid: bob makes each file he may, and keeps it open.
std::vector<fs::path> plantableNames(const fs::path& root, const std::string& sid, pid_t writer) {
    std::vector<fs::path> names;
    const std::string pid = std::to_string(writer);
    for (const fs::path& folder : {root / "registry" / "users", root / "drives" / "C" / "Users" / "alice"})
        for (const std::string& file : {lowered(sid) + ".hive", std::string("NTUSER.DAT")})
            names.push_back(folder / (file + ".tmp" + pid));
    return names;
}

TEST_F(UserHivePlaceTest, AnotherUsersFileUnderATemporaryNameNeverReceivesTheHive) {
    ASSERT_EQ(logOn(alice), winerr::success);
    PendingWrite write(alice.sid, "alice's only");
    ASSERT_GT(write.pid, 0);
    const auto names = plantableNames(machine.root(), alice.sid, write.pid);
    AccountWorker bob("bob", [&] {
        int kept = 100;
        for (const auto& name : names) {
            const int fd = ::open(name.c_str(), O_RDWR | O_CREAT, 0666);
            if (fd >= 0) ::dup2(fd, kept);
            ++kept;
        }
        return winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    ASSERT_EQ(write.finish(), 0) << "the administrator writes alice's hive";

    // Whatever bob could open holds nothing of hers, and is not her hive now.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string held = "/proc/" + std::to_string(bob.pid()) + "/fd/" + std::to_string(100 + i);
        struct stat st {};
        if (::stat(held.c_str(), &st) != 0) continue;  // he could not make this one
        EXPECT_EQ(st.st_size, 0) << names[i];
        EXPECT_NE(st.st_uid, *alice.uid) << names[i] << " became hers while bob holds it";
    }
    EXPECT_EQ(testing_support::asAccount("alice", [] {
                  auto key = reg::openKey(reg::Root::currentUser, "Software\\Probe", reg::keyQueryValue);
                  if (!key) return key.error();
                  const auto value = reg::getString(*key, "Secret", 100);
                  return value && *value == "alice's only" ? winerr::success : winerr::invalidData;
              }),
              winerr::success);
}

TEST_F(UserHivePlaceTest, AHiveNamePlantedBeforeTheFirstLogonStopsNothing) {
    const auto carol = addInteractiveUser("carol");
    ASSERT_TRUE(carol);
    const fs::path shared = machine.root() / "registry" / "users";
    AccountWorker bob("bob", [&] {
        // Her hive's name in the shared folder, and a link in the folder of her
        // profile-to-be: whatever he can make of them.
        testing_support::writeHostFile(shared / (lowered(carol->sid) + ".hive"), "not a hive");
        std::error_code ec;
        fs::create_symlink("/etc/passwd", shared / (lowered(carol->sid) + ".hive.link"), ec);
        return winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);

    ASSERT_EQ(logOn(*carol), winerr::success) << "carol's first logon";
    auto key = reg::createKey(reg::Root::users, carol->sid + "\\Software\\Probe", reg::allAccess);
    ASSERT_TRUE(key) << key.error();
    EXPECT_EQ(reg::setString(key->key, "Secret", "carol's"), winerr::success);
    // Her hive is hers, in her own profile, which nobody else may enter.
    struct stat profile {};
    ASSERT_EQ(::stat(machine.host("C:\\Users\\carol").c_str(), &profile), 0);
    EXPECT_EQ(profile.st_uid, *carol->uid);
    EXPECT_EQ(profile.st_mode & 077, 0u);
}

}  // namespace
