// The user interface language: the user's preferred languages first, then
// the language Windows was installed in, else English.
#include <gtest/gtest.h>

#include "platform/base/machine.h"
#include "platform/base/ui_language.h"
#include "platform/registry/registry.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

using namespace platform;

// Both helpers write to the registry of the fixture's machine. A failed ASSERT in a helper leaves
// the helper alone; the test that called it records the failure and goes on.
class UiLanguageTest : public testing_support::MachineTest {
protected:
    // The language is stored as hexadecimal digits without a prefix: "040C" is read back as
    // 0x040C.
    void installedIn(const std::string& hex) {
        auto key = reg::createKey(reg::Root::localMachine, "SYSTEM\\CurrentControlSet\\Control\\Nls\\Language", reg::allAccess);
        ASSERT_TRUE(key);
        ASSERT_EQ(reg::setString(key->key, "InstallLanguage", hex), 0u);
    }
    // The value lies under the user's SID, so the user's hive has to be loaded before this is
    // called.
    void userPrefers(const Account& user, const std::vector<std::string>& names) {
        auto key = reg::createKey(reg::Root::users, user.sid + "\\Control Panel\\Desktop", reg::allAccess);
        ASSERT_TRUE(key);
        ASSERT_EQ(reg::setMultiString(key->key, "PreferredUILanguages", names), 0u);
    }
};

// Each step adds one source and checks which wins: nothing set gives US English, then the
// machine's French, then the user's first name, en-GB. The primary language is the low ten bits,
// so 0x040C gives 0x00C, which is 12.
TEST_F(UiLanguageTest, TheUsersChoiceComesBeforeTheMachines) {
    const auto alice = addInteractiveUser("alice");
    ASSERT_TRUE(alice);
    ASSERT_EQ(reg::loadUserHive(alice->sid), 0u);
    testing_support::ScopedAccount asAlice(alice->fullName());
    EXPECT_EQ(userDefaultUiLanguage(), langEnglishUnitedStates);
    installedIn("040C");
    EXPECT_EQ(userDefaultUiLanguage(), 0x040C);
    EXPECT_EQ(primaryLanguage(userDefaultUiLanguage()), 12u);
    userPrefers(*alice, {"en-GB", "fr-FR"});
    EXPECT_EQ(userDefaultUiLanguage(), 0x0809);
    userPrefers(*alice, {"zz-ZZ"});
    EXPECT_EQ(userDefaultUiLanguage(), 0x040C) << "an unknown name falls back to the machine";
}

// Case does not matter, and an unknown region falls back to its language's default: fr-XX gives
// the same id as fr-FR. An unknown language or an empty name gives 0.
TEST(LocaleNames, KnownNamesAndTheLanguageOfAnUnknownRegion) {
    EXPECT_EQ(langIdOfLocaleName("fr-CA"), 0x0C0C);
    EXPECT_EQ(langIdOfLocaleName("FR-fr"), 0x040C);
    EXPECT_EQ(langIdOfLocaleName("fr-XX"), 0x040C);
    EXPECT_EQ(langIdOfLocaleName("de"), 0x0407);
    EXPECT_EQ(langIdOfLocaleName("xx"), 0);
    EXPECT_EQ(langIdOfLocaleName(""), 0);
}

}  // namespace
