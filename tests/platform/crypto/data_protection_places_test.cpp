// Where an account's data-protection key lives, as another user would attack
// it: before the account's first use of it (the agent's first sign-in), bob
// takes every name he can where the key could go, and the account's data
// protection still works.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/base/machine.h"
#include "platform/crypto/data_protection.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "tests/platform/services/scm_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using testing_support::asAccount;

constexpr const char* agentAccount = torva::nexory::names::agentAccount;

class DataProtectionPlaceTest : public scm_testing::ServiceManagerTest {
protected:
    void SetUp() override {
        fs::permissions(machine.root(), fs::perms(0755));
        ServiceManagerTest::SetUp();
        if (!accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
        ASSERT_TRUE(addInteractiveUser("bob"));
    }
};

TEST_F(DataProtectionPlaceTest, NoOtherUserCanTakeAnAccountsKeyName) {
    // Earlier machines kept every key in a folder any account could add to.
    const fs::path shared = machine.root() / "dpapi";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms(01733));
    const fs::path profile = machine.host(profileFolder(agentAccount));
    const fs::path legacy = shared / dataProtectionKeyFile(agentAccount).filename();
    EXPECT_EQ(asAccount("bob",
                        [&] {
                            const int fd = ::open(legacy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
                            if (fd >= 0) ::close(fd);
                            std::error_code ec;
                            // The key's own place: bob cannot even make the profile.
                            fs::create_directories(dataProtectionKeyFile(agentAccount), ec);
                            return fs::exists(profile) ? winerr::generalFailure : winerr::success;
                        }),
              winerr::success);

    // The agent's account gets its profile at its service's first start.
    const ServiceHandle service = create("DpapiPlace");
    ASSERT_EQ(startService(service), winerr::success);
    ASSERT_EQ(waitForState(service, svc::running).currentState, svc::running);
    ASSERT_TRUE(controlService(service, svc::controlStop));
    waitForState(service, svc::stopped);

    EXPECT_EQ(asAccount(agentAccount,
                        [] {
                            const std::vector<std::uint8_t> secret{'s', 'e', 'a', 'l', 'e', 'd'};
                            auto blob = protectData(secret, {}, "vault");
                            if (!blob) return blob.error();
                            auto opened = unprotectData(*blob, {});
                            if (!opened) return opened.error();
                            return opened->data == secret ? winerr::success : winerr::invalidData;
                        }),
              winerr::success);
}

}  // namespace
