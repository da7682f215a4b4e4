/*
 * Exercises the repair of an installation, both through the updater program's "--repair" and by
 * calling single repair functions. A test puts folders, links, owners or services of the test
 * machine into some state, runs the repair and compares the words it reports with what is then
 * found there. The reported word and the real state are checked separately in many places, because
 * a repair could report one thing and do another. Several tests repair twice or more in a row, so
 * the order of their steps matters: a later "unchanged" or "changed" depends on what the earlier
 * call left behind.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/security/access_lists.h"
#include "platform/security/security_standin.h"
#include "tests/updater/installation_fixture.h"
#include "platform/security/accounts.h"
#include "updater/repair/repair.h"
#include "updater/repair/internal/repair_folders.h"
#include "updater/repair/internal/repair_services.h"

namespace {

using namespace install_testing;
using namespace torva::nexory::updates;

std::string pending() { return updatesFolder + "\\pending"; }

// Runs the whole program twice. The first run has real work to do, the second must find all of it
// done, which shows that the repair recognises its own results.
TEST_F(InstallationTest, RepairOfAFreshInstallationThenNothingToDo) {
    createServices();
    createUninstallEntry();
    const VerbRun first = runUpdater({"--repair"});
    EXPECT_EQ(first.exitCode, 0);
    // The list is compared as a whole, so the order of the steps and the exact wording count as
    // well as the outcomes.
    const std::vector<std::string> expected = {
        "repair service-agent changed",
        "repair service-updater changed",
        "repair acl-updates unchanged",
        "repair acl-pending created",
        "repair acl-keep created",
        "repair acl-grants created",
        "repair acl-removed unchanged",
        "repair acl-legacy unchanged",
        "repair programs-version changed",
        "repair programs-publisher changed",
        "repair programs-links unchanged",
        "repair uninstaller unchanged",
        "repair old-uninstallers unchanged",
        "repair font-licences written-2",
        "repair location unchanged",
    };
    EXPECT_EQ(first.lines, expected);

    // What the services got.
    auto manager = platform::openServiceManager(platform::svc::managerConnect);
    // A fatal check, because the manager is dereferenced in the lines that follow.
    ASSERT_TRUE(manager);
    const auto agent = platform::queryServiceConfig(*platform::openService(*manager, ServiceNames{}.agent, platform::svc::queryConfig));
    ASSERT_TRUE(agent);
    EXPECT_EQ(agent->displayName, "Harbelle Nexory");
    EXPECT_EQ(agent->startType, platform::svc::autoStart);
    // 86400 seconds are one day, and the third action below waits 30000 ms, which is 30 seconds.
    EXPECT_EQ(agent->failureActions.resetPeriodSeconds, 86400u);
    ASSERT_EQ(agent->failureActions.actions.size(), 3u);
    EXPECT_EQ(agent->failureActions.actions[2].delayMs, 30000u);
    const auto updater = platform::queryServiceConfig(*platform::openService(*manager, ServiceNames{}.updater, platform::svc::queryConfig));
    EXPECT_EQ(updater->description,
              "Installe les plugins et les mises à jour de Harbelle Nexory. Démarré à la demande, pour quelques secondes.");
    EXPECT_EQ(platform::accessPresetText(pending()), platform::presets::pendingFolder);
    EXPECT_EQ(platform::accessPresetText(pending() + "\\.keep"), platform::presets::keepMarker);

    const VerbRun second = runUpdater({"--repair"});
    EXPECT_EQ(second.exitCode, 0);
    // The count is checked before the loop, since a loop over an empty or shortened list would
    // pass without having looked at the missing steps.
    ASSERT_EQ(second.lines.size(), expected.size());
    for (const auto& line : second.lines) EXPECT_TRUE(line.ends_with(" unchanged")) << line;
}

// A link in place of "pending" would lead writes and access lists to another folder. The repair
// has to take away the link itself, make a real folder and leave the contents behind the link
// alone.
TEST_F(InstallationTest, RepairReplacesALinkedPendingFolderWithoutTouchingItsTarget) {
    ASSERT_EQ(platform::createFolders("C:\\Users\\Public\\elsewhere"), 0u);
    ts::writeHostFile(machine.host("C:\\Users\\Public\\elsewhere\\keep-me"), "x");
    ASSERT_EQ(platform::createMountPoint(pending(), "C:\\Users\\Public\\elsewhere"), 0u);
    const auto pairs = repairPendingFolder(pending());
    // The marker is reported as "created" because it belongs to the new, empty folder; the link's
    // target had none.
    EXPECT_EQ(pairs, (std::vector<RepairPair>{{"acl-pending", "link-removed"}, {"acl-keep", "created"}}));
    EXPECT_TRUE(platform::folderExists(pending()));
    // Would fail if the link were removed by deleting the tree through it.
    EXPECT_TRUE(exists("C:\\Users\\Public\\elsewhere\\keep-me"));
    EXPECT_EQ(platform::accessPresetText(pending()), platform::presets::pendingFolder);
}

// Takes one folder through four states in a row: marker unusable, marker with two names, repaired,
// nothing to do. Each repair starts from what the one before it left.
TEST_F(InstallationTest, RepairOfTheMarker) {
    ASSERT_EQ(platform::createFolder(pending()), 0u);
    // A marker that is a folder: users are locked out of "pending".
    ASSERT_EQ(platform::createFolder(pending() + "\\.keep"), 0u);
    EXPECT_EQ(repairPendingFolder(pending()), (std::vector<RepairPair>{{"acl-pending", "locked"}, {"acl-keep", "failed"}}));
    // The locked folder carries the access list of the updates tree instead of its own, which is
    // what keeps users out while there is no usable marker.
    EXPECT_EQ(platform::accessPresetText(pending()), platform::presets::updatesTree);
    // The failed repair left the folder named ".keep" in place, so the test has to remove it
    // before a file can take that name.
    ASSERT_EQ(platform::removeFolder(pending() + "\\.keep"), 0u);
    // A marker with a second name is replaced.
    ts::writeHostFile(machine.host(pending() + "\\.keep"), "");
    // A hard link: "other" and ".keep" are now two names of one file, so whoever holds the other
    // name could still reach the marker.
    ASSERT_EQ(::link(machine.host(pending() + "\\.keep").c_str(), machine.host(pending() + "\\other").c_str()), 0);
    EXPECT_EQ(keepFileState(pending() + "\\.keep"), "bad");
    // "changed" because the folder goes from the locked access list back to its usual one,
    // "replaced" because a new file with a single name takes over from the linked one.
    EXPECT_EQ(repairPendingFolder(pending()), (std::vector<RepairPair>{{"acl-pending", "changed"}, {"acl-keep", "replaced"}}));
    EXPECT_EQ(keepFileState(pending() + "\\.keep"), "good");
    EXPECT_EQ(repairPendingFolder(pending()), (std::vector<RepairPair>{{"acl-pending", "unchanged"}, {"acl-keep", "unchanged"}}));
}

// Setting an access list on a folder that belongs to someone else, or that leads elsewhere, has to
// be declined with a word that tells the reason.
TEST_F(InstallationTest, RepairRefusesFoldersOfUntrustedOwnersAndLinks) {
    auto alice = platform::addInteractiveUser("alice");
    ASSERT_TRUE(alice);
    const auto uid = platform::posixUidOf(*alice);
    // Giving a folder to another owner needs root, and without real user ids the owners could not
    // be told apart anyway.
    if (!platform::accountsUseRealUids() || !uid) GTEST_SKIP() << "owners are told apart only when running as root";
    ASSERT_EQ(platform::createFolder(updatesFolder + "\\authorized"), 0u);
    ASSERT_EQ(::chown(machine.host(updatesFolder + "\\authorized").c_str(), *uid, *uid), 0);
    EXPECT_EQ(repairGrantsFolder(updatesFolder + "\\authorized", ServiceNames{}.agent), "refused-owner");
    EXPECT_EQ(setFolderAcl(updatesFolder + "\\authorized", platform::presets::adminOnly), "refused-owner");

    // "removed" is itself the link, so it gets "refused-link". "legacy" lies below it and can be
    // reached only through that link, hence "refused-above".
    ASSERT_EQ(platform::createMountPoint(updatesFolder + "\\removed", "C:\\Users"), 0u);
    EXPECT_EQ(repairLegacyStoreAcl(updatesFolder),
              (std::vector<RepairPair>{{"acl-removed", "refused-link"}, {"acl-legacy", "refused-above"}}));
}

// Without the agent's service there is no agent account to let in: the
// grants folder admits administrators only, and gets the agent once its
// service is there.
TEST_F(InstallationTest, TheGrantsFolderAdmitsTheAgentOnlyWhileItsServiceIsInstalled) {
    const std::string grants = updatesFolder + "\\authorized";
    // The SID is worked out before the service exists and is compared again after its creation, so
    // it has to follow from the service name alone.
    const std::string agentSid = platform::serviceAccountSid(ServiceNames{}.agent);
    EXPECT_EQ(repairGrantsFolder(grants, ServiceNames{}.agent), "created");
    EXPECT_EQ(platform::accessPresetText(grants), platform::presets::adminOnly);

    createServices();
    // "changed" and not "created": the folder is there from the first call, and only its access
    // list is replaced.
    EXPECT_EQ(repairGrantsFolder(grants, ServiceNames{}.agent), "changed");
    EXPECT_EQ(platform::accessPresetText(grants), platform::grantsFolderPreset(agentSid));

    auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
    ASSERT_TRUE(manager);
    auto agent = platform::openService(*manager, ServiceNames{}.agent, platform::svc::allAccess);
    ASSERT_TRUE(agent);
    // The handles to the manager and to the service are still open during the next repair. The
    // deleted service must count as gone all the same.
    ASSERT_EQ(platform::deleteService(*agent), 0u);
    EXPECT_EQ(repairGrantsFolder(grants, ServiceNames{}.agent), "changed");
    EXPECT_EQ(platform::accessPresetText(grants), platform::presets::adminOnly);
}

// Missing parts are reported and passed over. One absent item does not stop the steps that come
// after it.
TEST_F(InstallationTest, RepairWithoutUpdatesOrServices) {
    ASSERT_EQ(platform::removeTree(updatesFolder), 0u);
    const auto lines = repairInstallation(installFolder, updatesFolder, ServiceNames{});
    EXPECT_EQ(lines[0], "repair service-agent absent");
    EXPECT_EQ(lines[1], "repair service-updater absent");
    // The refusal of the updates folder stands for the whole group of "acl" lines, and the missing
    // uninstall entry shortens the "programs" lines to one. That is why "programs" is at index 3
    // here but "programs-version" at index 8 in a full repair.
    EXPECT_EQ(lines[2], "repair acl-updates refused-folder");
    EXPECT_EQ(lines[3], "repair programs absent");
    EXPECT_EQ(lines[4], "repair old-uninstallers unchanged");
}

TEST_F(InstallationTest, ServiceRepairKeepsCaseOnlyDifferencesAndReportsTheFirstFailure) {
    createServices();
    auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
    ASSERT_TRUE(manager);
    const ServiceNames names;
    // This first repair brings the other settings into line, so that the results below depend on
    // the description alone.
    EXPECT_EQ(repairService(*manager, names.updater, updaterServiceSettings()), "changed");
    auto service = platform::openService(*manager, names.updater, platform::svc::allAccess);
    ASSERT_EQ(platform::setServiceDescription(*service, "INSTALLE les plugins et les mises à jour de Harbelle Nexory. Démarré à la demande, pour quelques secondes."), 0u);
    EXPECT_EQ(repairService(*manager, names.updater, updaterServiceSettings()), "unchanged");
    // Letter case beyond ASCII too, as Windows compares: "DÉMARRÉ", "À".
    ASSERT_EQ(platform::setServiceDescription(*service, "Installe les plugins et les mises À jour de Harbelle Nexory. DÉMARRÉ à la demande, pour quelques secondes."), 0u);
    EXPECT_EQ(repairService(*manager, names.updater, updaterServiceSettings()), "unchanged");
    // Here the accents are gone, not just the letter case: "à" became "a". That is a different
    // text, so the repair writes the description again.
    ASSERT_EQ(platform::setServiceDescription(*service, "Installe les plugins et les mises a jour de Harbelle Nexory. Demarre a la demande, pour quelques secondes."), 0u);
    EXPECT_EQ(repairService(*manager, names.updater, updaterServiceSettings()), "changed");

    // The note keeps the step and code of the first failure. The second call finds the note filled
    // and leaves it, so 1072 does not show up.
    std::string note;
    noteFirstFailure(note, "config", 5);
    noteFirstFailure(note, "rights", 1072);
    EXPECT_EQ(note, "failed-config-5");
    // A service that is not installed is an ordinary answer, not a failure with a code.
    EXPECT_EQ(repairService(*manager, "NoSuchService", updaterServiceSettings()), "absent");
}

}  // namespace
