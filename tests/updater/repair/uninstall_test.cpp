/*
 * Exercises the uninstall, through the updater program's "--uninstall" and through the functions
 * behind it. It has to take away services, the updates folder, leftover programs, login entries
 * and per-user copies, while foreign or user-made things beside them stay. The tests therefore
 * plant both kinds and check both afterwards. Users are made with a registered profile and a
 * loaded registry hive, because the login entries live in the users' own hives. A step that fails
 * or is refused must not keep the later ones from running, whereas a busy lock stops everything at
 * the start.
 */
#include <gtest/gtest.h>

#include "platform/security/security_standin.h"
#include "tests/updater/installation_fixture.h"
#include "platform/security/accounts.h"
#include "updater/repair/uninstall.h"

namespace {

using namespace install_testing;
using namespace torva::nexory::updates;
namespace reg = platform::reg;

// Starts with a backslash because it is appended directly to a user's SID below the "users" root.
const std::string runKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Adds users to the installation fixture, with registry entries and files of which the uninstall
// should take some and leave others.
class UninstallTest : public InstallationTest {
protected:
    // A signed-in user with the login entry and both per-user items.
    platform::Account user(const std::string& name, const std::string& command) {
        // The checks here are EXPECT because a fatal ASSERT can be used only in functions that
        // return nothing, and this one returns the account.
        auto account = platform::addInteractiveUser(name);
        EXPECT_TRUE(account);
        EXPECT_EQ(reg::registerUserProfile(account->sid, name), 0u);
        EXPECT_EQ(reg::loadUserHive(account->sid), 0u);
        // Comes after the hive has been loaded: the key is a path inside that hive, below the
        // user's SID.
        auto run = reg::createKey(reg::Root::users, account->sid + runKey, reg::allAccess);
        EXPECT_EQ(reg::setString(run->key, "Harbelle Nexory", command), 0u);
        // "Other", like settings.json further down, is there to survive: it shows that neighbours
        // in the same key or folder are left alone.
        EXPECT_EQ(reg::setString(run->key, "Other", "other.exe"), 0u);
        const std::string profile = "C:\\Users\\" + name;
        ts::writeHostFile(machine.host(profile + "\\AppData\\Local\\TORVA\\Nexory\\Removed\\legacy\\a\\b.txt"), "x");
        ts::writeHostFile(machine.host(profile + "\\AppData\\Roaming\\Harbelle Nexory\\migration.json"), "{}");
        ts::writeHostFile(machine.host(profile + "\\AppData\\Roaming\\Harbelle Nexory\\settings.json"), "{}");
        return *account;
    }

    // Also answers false when the key cannot be opened, for instance while the user's hive is not
    // loaded. A caller expecting false should have the hive loaded, or the answer proves nothing.
    bool hasLoginEntry(const platform::Account& account) {
        auto run = reg::openKey(reg::Root::users, account.sid + runKey, reg::keyQueryValue);
        return run && reg::getString(*run, "Harbelle Nexory", 2046);
    }
};

TEST_F(UninstallTest, UninstallRemovesWhatTheSystemPlacedAndKeepsTheRest) {
    createServices();
    createUninstallEntry();
    ts::writeHostFile(machine.host(updatesFolder + "\\pending\\update.zip"), "zip");
    ts::writeHostFile(machine.host(updatesFolder + "\\removed\\legacy\\index.txt"), "x");
    ts::writeHostFile(machine.host(installFolder + "\\TorvaNexory.update.exe"), "left");
    ts::writeHostFile(machine.host(installFolder + "\\TorvaNexoryAgent.previous.exe"), "left");
    ts::writeHostFile(machine.host(installFolder + "\\LICENSE.Poppins-OFL.txt"), "licence");
    // The form in which the login entry names this installation. Carol's differs in the folder
    // alone, which is enough for her entry to be kept.
    const std::string command = "\"" + installFolder + "\\TorvaNexory.exe\" --login";
    const auto alice = user("alice", command);
    const auto bob = user("bob", "\"" + installFolder + "\\TORVANEXORY.EXE\" --LOGIN");  // case ignored
    const auto carol = user("carol", "\"C:\\Elsewhere\\TorvaNexory.exe\" --login");
    auto dave = platform::addInteractiveUser("dave");  // not signed in: keeps the entry
    // Dave's hive is loaded just long enough to plant the entry. Unloading it again makes him a
    // signed-out user, whose entry the uninstall does not reach.
    ASSERT_EQ(reg::loadUserHive(dave->sid), 0u);
    ASSERT_TRUE(reg::createKey(reg::Root::users, dave->sid + runKey, reg::allAccess));
    ASSERT_EQ(reg::setString(reg::createKey(reg::Root::users, dave->sid + runKey, reg::allAccess)->key, "Harbelle Nexory", command), 0u);
    ASSERT_EQ(reg::unloadUserHive(dave->sid), 0u);

    const VerbRun run = runUpdater({"--uninstall"});
    EXPECT_EQ(run.exitCode, 0);
    // The two "leftover" lines stand for TorvaNexory.update.exe and TorvaNexoryAgent.previous.exe.
    // The 2 after "login-entries" counts alice and bob: carol's command differs and dave is signed
    // out.
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "uninstall service-agent removed",
                             "uninstall service-updater removed",
                             "uninstall updates-folder removed",
                             "uninstall leftover removed",
                             "uninstall leftover removed",
                             "uninstall login-entries removed 2",
                             "uninstall font-licences removed",
                             "uninstall old-uninstallers unchanged",
                             "uninstall user-copies removed",
                         }));
    auto manager = platform::openServiceManager(platform::svc::managerConnect);
    // The exact error is compared, so that a service which merely fails to open for another reason
    // does not pass as removed.
    for (const auto& name : {ServiceNames{}.agent, ServiceNames{}.updater})
        EXPECT_EQ(platform::openService(*manager, name, platform::svc::queryConfig).error(), platform::winerr::serviceDoesNotExist);
    EXPECT_FALSE(exists(updatesFolder));
    EXPECT_FALSE(hasLoginEntry(alice));
    EXPECT_FALSE(hasLoginEntry(bob));
    EXPECT_TRUE(hasLoginEntry(carol));
    // Loaded again first, since without the hive the entry would look missing even though it was
    // kept.
    ASSERT_EQ(reg::loadUserHive(dave->sid), 0u);
    EXPECT_TRUE(hasLoginEntry(*dave));
    EXPECT_TRUE(reg::getString(*reg::openKey(reg::Root::users, alice.sid + runKey, reg::keyQueryValue), "Other", 100));
    // The removal ends at "legacy": its parent folder "Removed" has to remain.
    EXPECT_FALSE(exists("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Removed\\legacy"));
    EXPECT_TRUE(exists("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Removed"));
    EXPECT_FALSE(exists("C:\\Users\\bob\\AppData\\Roaming\\Harbelle Nexory\\migration.json"));
    EXPECT_TRUE(exists("C:\\Users\\bob\\AppData\\Roaming\\Harbelle Nexory\\settings.json"));
    // What stays: the programs, the folder, the uninstall key and its uninstaller.
    for (const auto& kept : {updaterProgram, installFolder + "\\TorvaNexory.exe", installFolder + "\\unins000.exe"})
        EXPECT_TRUE(exists(kept)) << kept;
    // Opened in the 64-bit view of the registry, whatever the test's own bitness.
    EXPECT_TRUE(reg::openKey(reg::Root::localMachine, ServiceNames{}.uninstallKey, reg::keyQueryValue | reg::wow64Key64));

    // Again: nothing left to remove.
    const VerbRun again = runUpdater({"--uninstall"});
    // Finding nothing is no failure, so the exit code stays 0. The missing services are "absent",
    // while the updates folder is reported as "removed" even when it was gone before.
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.lines[0], "uninstall service-agent absent");
    EXPECT_EQ(again.lines[2], "uninstall updates-folder removed");
}

// One file that cannot be deleted costs the run its exit code, but neither the other steps nor the
// deletable parts of the same tree.
TEST_F(UninstallTest, AHeldFileFailsTheTreeButTheRestIsDone) {
    createServices();
    ts::writeHostFile(machine.host(updatesFolder + "\\pending\\held.bin"), "held");
    ts::writeHostFile(machine.host(updatesFolder + "\\authorized\\a.grant"), "grant");
    // Opened with read sharing only, so Windows rules forbid deleting the file for as long as the
    // handle lives. The handle must therefore stay in scope until the uninstall has run.
    auto held = platform::openFile(updatesFolder + "\\pending\\held.bin", platform::accessRead, platform::shareRead,
                                   platform::Disposition::openExisting);
    ASSERT_TRUE(held);
    const VerbRun run = runUpdater({"--uninstall"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.lines, "uninstall updates-folder failed"));
    EXPECT_TRUE(contains(run.lines, "uninstall service-agent removed"));
    EXPECT_TRUE(contains(run.lines, "uninstall user-copies removed"));
    EXPECT_TRUE(exists(updatesFolder + "\\pending\\held.bin"));
    // Lies beside "pending" in the same tree and is gone, which shows that the deletion went on
    // past the held file.
    EXPECT_FALSE(exists(updatesFolder + "\\authorized"));
}

// The per-user folders belong to the users, who can put a link in them. Following it would delete
// a folder somewhere else.
TEST_F(UninstallTest, PerUserItemsBehindALinkAreRefused) {
    const auto alice = user("alice", "x");
    // The target repeats the path expected below "Local", so an uninstall that followed the link
    // would find a "legacy" folder to delete.
    ASSERT_EQ(platform::createFolders("C:\\Users\\Public\\target\\TORVA\\Nexory\\Removed\\legacy"), 0u);
    // The real folder has to go first, because the mount point takes its name.
    ASSERT_EQ(platform::removeTree("C:\\Users\\alice\\AppData\\Local"), 0u);
    ASSERT_EQ(platform::createMountPoint("C:\\Users\\alice\\AppData\\Local", "C:\\Users\\Public\\target"), 0u);
    bool success = false;
    const auto lines = uninstallAll(installFolder, updatesFolder, ServiceNames{}, success, {});
    // A refusal is reported in the lines but does not count as a failed uninstall.
    EXPECT_TRUE(success);
    EXPECT_TRUE(contains(lines, "uninstall user-copies refused-link-or-busy"));
    EXPECT_TRUE(exists("C:\\Users\\Public\\target\\TORVA\\Nexory\\Removed\\legacy"));
    // Alice's is the one profile found, so the refusal above was about her folder and not the
    // result of looking at nobody.
    const auto profiles = userProfiles();
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].sid, alice.sid);
    EXPECT_EQ(profiles[0].folder, "C:\\Users\\alice");
}

// The test holds the lock itself and sets the waiting time to zero, so the uninstall gives up at
// once instead of waiting for a release that would not come.
TEST_F(UninstallTest, ABusyLockStopsTheUninstall) {
    const UpdaterLock held(ServiceNames{}.updater, std::chrono::milliseconds(0));
    ASSERT_TRUE(held.acquired());
    UninstallEnvironment environment;
    environment.installFolder = installFolder;
    environment.lockWait = std::chrono::milliseconds(0);
    const auto [code, lines] = uninstallMain(environment);
    EXPECT_EQ(code, 13);
    // The single line shows that it stopped before the first step reported anything.
    EXPECT_EQ(lines, std::vector<std::string>{"uninstall busy"});
}

}  // namespace
