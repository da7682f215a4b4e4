/*
 * Builds the installed folder tree on a temporary machine before each test and points the updater
 * at it. SetUp lays each folder with its access preset, declares the process to be LocalSystem and
 * overrides the installation folder; the last two are settings of the whole process, so TearDown
 * takes them back. Tests name folders by their Windows paths, and the helpers turn these into host
 * paths to change modes and owners, which is how a test breaks a protection that the updater is to
 * notice.
 */
#pragma once
// A machine with the system installed as repair would leave it: the
// installation folder and its "Updates" tree with their protections.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/security/access_lists.h"
#include "platform/security/accounts.h"
#include "platform/files/files.h"
#include "platform/base/machine_standin.h"
#include "platform/security/security_standin.h"
#include "support/install_folders.h"
#include "support/temp_machine.h"
#include "updater/base/install_folder.h"

namespace updater_testing {

// Second names for the folders of testing_support, so both namespaces speak of the same paths and
// none is defined here.
inline const std::string& installPath = testing_support::installFolder;
inline const std::string& updatesPath = testing_support::updatesFolder;
inline const std::string& pendingPath = testing_support::pendingFolder;
inline const std::string& authorizedPath = testing_support::authorizedFolder;
inline const std::string& removedPath = testing_support::removedFolder;

// Tests of "users cannot write" need real uids, which only root can give.
#define SKIP_UNLESS_ROOT()                                                                          \
    do {                                                                                            \
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: owners of other accounts cannot be set"; \
    } while (0)

class UpdaterTest : public testing_support::MachineTest {
protected:
    void SetUp() override {
        // Copied into a string before setenv below, which may invalidate the pointer that getenv
        // returned. It stays empty when the variable was not set.
        if (const char* old = std::getenv(platform::accountVariable)) previousAccount_ = old;
        ::setenv(platform::accountVariable, "LocalSystem", 1);
        // Parents are laid before the folders inside them, so that each gets its own preset and
        // not just what creating a deeper path would give it.
        lay(installPath, platform::presets::updatesTree);
        lay(updatesPath, platform::presets::updatesTree);
        lay(pendingPath, platform::presets::pendingFolder);
        // The marker must exist before its preset can be applied in the next step.
        ASSERT_EQ(platform::writeFileReplacing(std::string(pendingPath) + "\\.keep", ""), platform::winerr::success);
        ASSERT_EQ(platform::applyAccessPreset(std::string(pendingPath) + "\\.keep", platform::presets::keepMarker),
                  platform::winerr::success);
        // The agent's service is installed: its virtual account exists.
        ASSERT_TRUE(platform::ensureServiceAccount(torva::nexory::names::agentService));
        // This preset names the agent's service account by its SID, so the account has to exist
        // before this line.
        lay(authorizedPath, platform::grantsFolderPreset(platform::serviceAccountSid(torva::nexory::names::agentService)));
        lay(removedPath, platform::presets::updatesTree);
        torva::nexory::updates::overrideInstallFolder(installPath);
    }

    void TearDown() override {
        // Without this the override would carry over into the next test of the same process.
        torva::nexory::updates::overrideInstallFolder("");
        // An empty value stands for "was not set", so the variable is removed instead of being set
        // to an empty text.
        if (previousAccount_.empty())
            ::unsetenv(platform::accountVariable);
        else
            ::setenv(platform::accountVariable, previousAccount_.c_str(), 1);
    }

    // A failed ASSERT leaves only this helper: SetUp goes on with its next step, but gtest then
    // skips the test body.
    void lay(const std::string& path, const std::string& preset) {
        ASSERT_EQ(platform::createFolders(path), platform::winerr::success) << path;
        ASSERT_EQ(platform::applyAccessPreset(path, preset), platform::winerr::success) << path;
    }

    std::filesystem::path host(const std::string& winPath) const { return machine.host(winPath); }
    void chmodHost(const std::string& winPath, mode_t mode) const {
        ASSERT_EQ(::chmod(host(winPath).c_str(), mode), 0) << winPath;
    }
    void chownHost(const std::string& winPath, uid_t uid, gid_t gid) const {
        // lchown changes a link itself and not its target, unlike the chmod above, which follows
        // links.
        ASSERT_EQ(::lchown(host(winPath).c_str(), uid, gid), 0) << winPath;
    }
    // The uid of an interactive user (made when missing).
    uid_t userUid(const std::string& name = "alice") const {
        const auto account = platform::addInteractiveUser(name);
        EXPECT_TRUE(account);
        // Gives 0 when the account is missing or carries no uid; a missing account has by then
        // already failed the test.
        return account ? static_cast<uid_t>(account->uid.value_or(0)) : 0;
    }
    // Looks the account up without making it. Without an account or a uid it gives 0, and no
    // failure is recorded here.
    uid_t agentUid() const {
        const auto account = platform::lookupAccountName(torva::nexory::names::agentAccount);
        return account ? static_cast<uid_t>(account->uid.value_or(0)) : 0;
    }

private:
    std::string previousAccount_;
};

}  // namespace updater_testing
