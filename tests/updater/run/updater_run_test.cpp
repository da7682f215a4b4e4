/*
 * Calls runGuarded in the test process itself and compares the code and the lines of its Outcome.
 * Each test takes a fresh RunEnvironment from environment() and puts lambdas in place of single
 * steps; these count calls, return fixed lines or throw, which shows the order of the steps, how
 * often passes repeat and which failures end a run. Steps that a test does not replace stay as
 * RunEnvironment sets them. The folders come from UpdaterTest, and the tests damage them to
 * provoke rejections.
 */
#include "updater/run/updater_run.h"

#include <stdexcept>

#include "common/names/names.h"
#include "tests/updater/updater_fixture.h"

namespace {

using namespace torva::nexory::updates;
using updater_testing::UpdaterTest;

class RunTest : public UpdaterTest {
protected:
    RunEnvironment environment() {
        RunEnvironment env;
        env.installFolder = updater_testing::installPath;
        // Short, because the test with a held lock has to sit out this whole wait before the run
        // reports busy.
        env.lockWait = std::chrono::milliseconds(100);
        return env;
    }
    using Lines = std::vector<std::string>;
};

TEST_F(RunTest, NothingWaitingGivesNothingPending) {
    const Outcome outcome = runGuarded(environment());
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.lines, Lines{"nothing-pending"});
}

TEST_F(RunTest, RejectionsOfTheFoldersAndTheLock) {
    RunEnvironment env = environment();
    // This repair reports a line but mends nothing, so the damage done below is still there when
    // the run looks at the folders after it.
    env.steps.repair = [](const RunFolders&, const ServiceNames&) { return Lines{"repair acl-updates repaired"}; };

    // Without its marker "pending" counts as unusable. The repair line comes first in the outcome,
    // so the folder is judged after the repair.
    ASSERT_EQ(platform::deleteFile(std::string(updater_testing::pendingPath) + "\\.keep"), platform::winerr::success);
    Outcome outcome = runGuarded(env);
    EXPECT_EQ(outcome.code, runcode::pendingNotUsable);
    EXPECT_EQ(outcome.lines, (Lines{"repair acl-updates repaired", "rejected folder"}));

    chmodHost(updater_testing::updatesPath, 0757);  // after the repair, still open to users
    // The marker is still missing, yet the rejection is now about the installation: that check
    // comes before the one of "pending".
    outcome = runGuarded(env);
    EXPECT_EQ(outcome.code, runcode::installationNotProtected);
    EXPECT_EQ(outcome.lines, (Lines{"repair acl-updates repaired", "rejected installation"}));

    // An open installation folder is found before the repair, so the repair line is gone from the
    // outcome.
    chmodHost(updater_testing::installPath, 0777);
    outcome = runGuarded(env);
    EXPECT_EQ(outcome.code, runcode::installationNotProtected);
    EXPECT_EQ(outcome.lines, Lines{"rejected installation"});
    // An empty folder name is refused with the same single line.
    env.installFolder.clear();
    EXPECT_EQ(runGuarded(env).lines, Lines{"rejected installation"});
}

TEST_F(RunTest, HeldLockMakesTheRunBusyAndAMissingLockIsTold) {
    RunEnvironment env = environment();
    bool repaired = false;
    env.steps.repair = [&repaired](const RunFolders&, const ServiceNames&) {
        repaired = true;
        return Lines{};
    };
    std::filesystem::remove_all(machine.root() / "locks");  // the machine's own locks are made with it
    // A plain file under the folder's name leaves no place for lock files, so the run tells "no
    // lock" and not "busy".
    testing_support::writeHostFile(machine.root() / "locks", "not a folder");
    Outcome outcome = runGuarded(env);
    EXPECT_EQ(outcome.code, runcode::noLock);
    EXPECT_EQ(outcome.lines, Lines{"rejected lock"});
    // The blocking file has to go before this test can take the lock itself.
    std::filesystem::remove(machine.root() / "locks");

    // Held until the test ends, and in the same process: the run's own attempt must fail against
    // it once its 100 ms are over.
    const UpdaterLock held(torva::nexory::names::updaterService, std::chrono::milliseconds(0));
    ASSERT_TRUE(held.acquired());
    outcome = runGuarded(env);
    EXPECT_EQ(outcome.code, runcode::busy);
    EXPECT_EQ(outcome.lines, Lines{"rejected busy"});
    // Covers both runs above: neither may touch the installation without holding the lock.
    EXPECT_FALSE(repaired);
}

// Every replaced step leaves a trace, so the expected lines show both the order of the steps and
// what the run drops or adds by itself.
TEST_F(RunTest, StepsRunInOrderWithTheirCodesAndLines) {
    RunEnvironment env = environment();
    Lines order;
    int repairs = 0;
    auto& s = env.steps;
    s.restoreAgent = [&](const RunFolders&) { order.push_back("restore agent"); };
    // This failure leaves neither a line nor a code in the outcome, and the run goes on.
    s.restoreUpdater = [&](const RunFolders&) { throw std::runtime_error("ignored"); };
    // Returning true is what puts "repair interface restored" at the head of the lines.
    s.restoreApplication = [&](const RunFolders&) { return true; };
    s.repair = [&](const RunFolders&, const ServiceNames&) {
        ++repairs;
        // Four lines go in and two come out: the run drops "repair services unchanged" and
        // "unchanged", but keeps "changed", so the word has to match as a whole.
        return Lines{"repair services unchanged", "repair acl-pending repaired", "unchanged", "changed"};
    };
    // A failure here becomes the line "leftovers rejected memory", and the later steps still run.
    s.giveBackLeftovers = [&](const RunFolders&) -> Lines { throw std::bad_alloc(); };
    int passes = 0;
    s.applyAppUpdate = [&](PendingFolder& pending, const RunFolders&) {
        // Counted in the application step, which comes first in a pass, so the agent and updater
        // steps below see the same number.
        ++passes;
        EXPECT_TRUE(pending.usable());
        return passes == 1 ? UpdateResult{21, "update installed 1.2.3", {}} : UpdateResult{};
    };
    s.applyAgentUpdate = [&](PendingFolder&, const RunFolders&) {
        return passes == 1 ? UpdateResult{55, "agent rejected signature", {}} : UpdateResult{};
    };
    s.applyUpdaterUpdate = [&](PendingFolder&, const RunFolders&) {
        return passes == 1 ? UpdateResult{0, "updater installed 1.0.1", {"updater selftest ok"}} : UpdateResult{};
    };
    const Outcome outcome = runGuarded(env);
    // The codes come as 21, 55 and 0; the later 0 does not wipe out the 55.
    EXPECT_EQ(outcome.code, 55);  // the last non-zero code
    EXPECT_EQ(passes, 2);          // the second pass added nothing
    EXPECT_EQ(repairs, 2);         // again after a program update
    EXPECT_EQ(order, Lines{"restore agent"});
    // The updater's extra line follows its main line, and the second repair's lines, filtered like
    // the first's, close the list.
    EXPECT_EQ(outcome.lines, (Lines{"repair interface restored", "repair acl-pending repaired", "changed",
                                    "leftovers rejected memory", "update installed 1.2.3", "agent rejected signature",
                                    "updater installed 1.0.1", "updater selftest ok", "repair acl-pending repaired",
                                    "changed"}));
}

TEST_F(RunTest, PassesStopAfterTheThirdAndGuardedFailuresKeepEarlierLines) {
    RunEnvironment env = environment();
    int pluginPasses = 0;
    env.steps.applyPluginRequests = [&](PendingFolder&, const RunFolders&, const GrantLookup&) {
        ++pluginPasses;
        // Reports work in every pass, so only the limit ends the loop: three passes with one line
        // each give the three lines expected below.
        return Lines{"remove-x.req removed"};
    };
    EXPECT_EQ(runGuarded(env).lines.size(), 3u);
    EXPECT_EQ(pluginPasses, 3);

    // A failure reading the grants ends the run before any request is taken,
    // so the requests wait in "pending" for the next run instead of being
    // refused; the lines of the steps already done stay.
    env = environment();
    env.steps.applyAppUpdate = [](PendingFolder&, const RunFolders&) { return UpdateResult{0, "update installed 2.0.0", {}}; };
    // A failure inside the agent's update is caught around that step: it becomes "agent rejected
    // memory" and the run goes on to the grants.
    env.steps.applyAgentUpdate = [](PendingFolder&, const RunFolders&) -> UpdateResult { throw std::bad_alloc(); };
    env.steps.readGrants = [](const RunFolders&, const ServiceNames&) -> std::shared_ptr<GrantsFolder> {
        throw std::bad_alloc();
    };
    int repairs = 0;
    env.steps.repair = [&](const RunFolders&, const ServiceNames&) {
        ++repairs;
        return Lines{};
    };
    int requestPasses = 0;
    // Stands for both kinds of requests; had either been taken, the counter and an extra line
    // would show it.
    const auto pass = [&](PendingFolder&, const RunFolders&, const GrantLookup&) {
        ++requestPasses;
        return Lines{"remove-x.req rejected unauthorized"};
    };
    env.steps.applyLegacyRequests = pass;
    env.steps.applyPluginRequests = pass;
    bool updaterUpdated = false;
    env.steps.applyUpdaterUpdate = [&](PendingFolder&, const RunFolders&) {
        updaterUpdated = true;
        return UpdateResult{};
    };
    const Outcome outcome = runGuarded(env);
    EXPECT_EQ(outcome.code, runcode::exception);
    // One line from the update that worked, one from the agent step's own guard, and the last from
    // the failure that ended the run.
    EXPECT_EQ(outcome.lines, (Lines{"update installed 2.0.0", "agent rejected memory", "rejected memory"}));
    EXPECT_EQ(requestPasses, 0);
    EXPECT_FALSE(updaterUpdated);
    EXPECT_EQ(repairs, 1);  // the run ended: no repair after the update
}

TEST_F(RunTest, RequestPassesConsumeGrantsOfTheAuthorizedFolder) {
    grant::Grant g;
    g.kind = grant::Kind::remove;
    g.name = "remove-a.req";
    g.issued = systemUnixNow();
    // The grant is written as text into the "authorized" folder, so the run has to read it from
    // disk before its lookup can find it.
    ASSERT_EQ(platform::writeFileReplacing(std::string(updater_testing::authorizedPath) + "\\1.grant", g.text()), 0u);
    RunEnvironment env = environment();
    int found = 0;
    env.steps.applyPluginRequests = [&](PendingFolder&, const RunFolders&, const GrantLookup& lookup) {
        // Asks with a capital "A" for the grant issued to "remove-a.req": the lookup ignores
        // letter case.
        if (lookup(grant::Kind::remove, "remove-A.req", {})) ++found;
        return Lines{};
    };
    // The step returns no lines, so the run still reports that nothing was pending, although a
    // grant was found.
    EXPECT_EQ(runGuarded(env).lines, Lines{"nothing-pending"});
    EXPECT_EQ(found, 1);
}

}  // namespace
