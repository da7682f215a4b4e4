#include "platform/security/accounts.h"

#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/base/machine.h"
#include "platform/security/security_standin.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;

class AccountsTest : public testing_support::MachineTest {};

TEST_F(AccountsTest, SystemAccountsAreFoundByEveryName) {
    for (const char* name : {"LocalSystem", ".\\LocalSystem", "NT AUTHORITY\\SYSTEM", "nt authority\\system", "SYSTEM"}) {
        auto a = lookupAccountName(name);
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->sid, "S-1-5-18") << name;
        EXPECT_EQ(a->kind, AccountKind::localSystem);
    }
    auto admins = lookupAccountName("BUILTIN\\Administrators");
    ASSERT_TRUE(admins);
    EXPECT_EQ(admins->sid, "S-1-5-32-544");
    EXPECT_EQ(lookupAccountSid("S-1-5-32-544")->fullName(), "BUILTIN\\Administrators");
    EXPECT_EQ(lookupAccountSid("S-1-5-18")->fullName(), "NT AUTHORITY\\SYSTEM");
    EXPECT_EQ(lookupAccountName("NT SERVICE\\TrustedInstaller")->sid, sids::trustedInstaller);
    EXPECT_EQ(lookupAccountName("nobody-here").error(), winerr::noneMapped);
    EXPECT_EQ(lookupAccountSid("S-1-5-21-9-9-9-9999").error(), winerr::noneMapped);
    EXPECT_TRUE(isAdministratorsMember(*lookupAccountName("LocalSystem")));
}

TEST_F(AccountsTest, ServiceAccountsHaveStableDerivedSids) {
    const std::regex shape("S-1-5-80(-[0-9]{1,10}){5}");
    const std::string agent = serviceAccountSid(torva::nexory::names::agentService);
    EXPECT_TRUE(std::regex_match(agent, shape)) << agent;
    EXPECT_EQ(serviceAccountSid("torvanexorytestagent"), agent);  // the name is upper-cased first
    EXPECT_NE(serviceAccountSid(torva::nexory::names::updaterService), agent);
    // Virtual accounts come with their services, as the service manager registers them.
    for (const std::string& name : {std::string(torva::nexory::names::agentAccount),
                                     "NT SERVICE\\" + std::string(torva::nexory::names::updaterService)}) {
        EXPECT_EQ(lookupAccountName(name).error(), winerr::noneMapped) << name;
        ASSERT_TRUE(ensureServiceAccount(std::string_view(name).substr(11)));
        auto a = lookupAccountName(name);
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->kind, AccountKind::serviceAccount);
        EXPECT_FALSE(isAdministratorsMember(*a));
        EXPECT_EQ(lookupAccountSid(a->sid)->fullName(), name);
    }
    EXPECT_EQ(lookupAccountName("NT SERVICE\\Other").error(), winerr::noneMapped);
    auto other = ensureServiceAccount("Other");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->sid, serviceAccountSid("Other"));
    EXPECT_EQ(ensureServiceAccount("Other")->uid, other->uid);
    EXPECT_NE(other->uid, lookupAccountName(torva::nexory::names::agentAccount)->uid);

    // Its service gone, the account is gone; registered again, it has its uid back.
    ASSERT_EQ(retireServiceAccount("Other"), winerr::success);
    EXPECT_EQ(lookupAccountName("NT SERVICE\\Other").error(), winerr::noneMapped);
    EXPECT_EQ(lookupAccountSid(other->sid).error(), winerr::noneMapped);
    auto newcomer = ensureServiceAccount("Newcomer");
    ASSERT_TRUE(newcomer);
    EXPECT_NE(newcomer->uid, other->uid);
    EXPECT_EQ(ensureServiceAccount("Other")->uid, other->uid);
    EXPECT_EQ(lookupAccountName("NT SERVICE\\Other")->uid, other->uid);
}

TEST_F(AccountsTest, InteractiveUsersGetMachineSidsAndUids) {
    auto alice = addInteractiveUser("alice");
    auto bob = addInteractiveUser("bob", true);
    ASSERT_TRUE(alice);
    ASSERT_TRUE(bob);
    EXPECT_EQ(alice->sid.rfind(machineDomainSid() + "-", 0), 0u);
    EXPECT_NE(alice->sid, bob->sid);
    EXPECT_NE(alice->uid, bob->uid);
    EXPECT_EQ(addInteractiveUser("ALICE")->sid, alice->sid);
    EXPECT_EQ(lookupAccountName(computerName() + "\\alice")->sid, alice->sid);
    EXPECT_EQ(lookupAccountName(".\\bob")->sid, bob->sid);
    EXPECT_FALSE(isAdministratorsMember(*alice));
    EXPECT_TRUE(isAdministratorsMember(*bob));
    const auto aliceSids = tokenSids(*alice);
    EXPECT_NE(std::find(aliceSids.begin(), aliceSids.end(), sids::interactive), aliceSids.end());
    EXPECT_EQ(std::find(aliceSids.begin(), aliceSids.end(), sids::administrators), aliceSids.end());
    EXPECT_EQ(addInteractiveUser("a\\b").error(), winerr::invalidName);

    // The table lives in the machine: a fresh read sees the same accounts.
    EXPECT_TRUE(std::filesystem::exists(machine.root() / "accounts" / "accounts.txt"));
    if (accountsUseRealUids()) {
        EXPECT_EQ(posixUidOf(*lookupAccountName("LocalSystem")), 0u);
        EXPECT_EQ(accountOfUid(*alice->uid)->sid, alice->sid);
        EXPECT_EQ(accountOfUid(0)->sid, sids::localSystem);
    } else {
        EXPECT_EQ(posixUidOf(*alice), static_cast<PosixUid>(::geteuid()));
        EXPECT_EQ(accountOfUid(::geteuid())->kind, AccountKind::interactiveUser);
    }
}

TEST_F(AccountsTest, TokenAccountOfAPlainProcessFollowsItsUid) {
    auto own = processTokenAccount(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(own) << own.error();
    if (accountsUseRealUids()) {
        EXPECT_EQ(own->sid, sids::localSystem);
    }
    EXPECT_EQ(processTokenAccount(0x7ffffff0u).error(), winerr::invalidParameter);
}

}  // namespace
