// One update pass end to end against the download server: the way to a
// restart, every failure row with its message and kind, the waits, and the
// companion programs brought to the feed's version.
#include "tests/app/update/update_pass_rig.h"

#include "app/core/data_folders.h"
#include "app/update/self_update.h"
#include "app/update/update_status.h"
#include "tests/app/update/feed_fixtures.h"
#include "update_feed_settings.h"

namespace pass_testing {
namespace {

namespace texts = updates::texts;
using Phase = AppUpdatePhase;

// Adds nothing to PassRig. It gives the single-scenario tests a suite name of their own, while the
// table of failures below builds a second fixture on the same rig.
class UpdatePass : public PassRig {};

// The plain way through: the rig runs 1.0.64, the feed announces 1.0.65, and one pass has to go
// from the check to the restart.
TEST_F(UpdatePass, ANewerVersionIsDownloadedCheckedHandedOverAndRestartedInto) {
    publish("1.0.65");
    const auto& status = run();
    // The whole sequence is compared, so an extra, a missing or a swapped phase fails as well as a
    // wrong last one.
    EXPECT_EQ(phases(), (std::vector<Phase>{Phase::checking, Phase::downloading, Phase::verifying, Phase::installing}));
    EXPECT_EQ(status.version, "1.0.65");
    EXPECT_EQ(status.installerPage, "https://store.nexory.localtest/nexory/get");
    // Exactly one hand-over to the updater, under the name "update". A repeated hand-over or one
    // for a companion would add an entry.
    EXPECT_EQ(updater.runs, std::vector<std::string>{"update"});
    EXPECT_EQ(installedVersion("TorvaNexory.exe"), "1.0.65");
    ASSERT_EQ(relaunched, std::vector<std::string>{installed("TorvaNexory.exe")});
    // The download's own posts carry its progress and keep the version.
    bool progressSeen = false;
    // Filtering on the message as well leaves out downloading posts that carry another text; those
    // are not held to a version or a progress above zero.
    for (const auto& s : statuses)
        if (s.phase == Phase::downloading && s.message == texts::downloading) {
            progressSeen = true;
            EXPECT_EQ(s.version, "1.0.65");
            EXPECT_GT(s.progress, 0.0);
        }
    // Without this the loop above would pass even if no post had matched.
    EXPECT_TRUE(progressSeen);
    EXPECT_TRUE(logged("check: running 1.0.64, announced 1.0.65"));
    // The byte count is taken from the published package, so the expected line follows the
    // archive's real length.
    EXPECT_TRUE(logged("update: downloaded and verified, " + std::to_string(release.packages["app"].length) + " bytes"));
    EXPECT_TRUE(logged("update: installed version 1.0.65"));
}

// Two passes over the same machine. The status is held by value and assigned anew, so the second
// pass's result replaces the first's.
TEST_F(UpdatePass, TheSameVersionIsUpToDateAndAnOlderOneTouchesNothing) {
    publish("1.0.64", {"app", "agent", "updater"});
    install("TorvaNexoryAgent.exe", 1, 0, 64);
    auto status = run();
    EXPECT_EQ(status.phase, Phase::upToDate);
    EXPECT_EQ(status.progress, 1.0);
    EXPECT_TRUE(status.version.empty());
    EXPECT_TRUE(status.behind.empty());
    EXPECT_TRUE(updater.runs.empty()) << "installed companions at the item's version are left alone";

    // The feed now announces 1.0.60, below the running 1.0.64. The agent is set to 1.0.1, older
    // than even that feed, so an empty run list shows that the application's own comparison held
    // the companions back and not an agent that was already current.
    ts::setUpdateFault(*download, "feed", "rolled-back", "\"version\":\"1.0.60\"");
    install("TorvaNexoryAgent.exe", 1, 0, 1);
    status = run();
    EXPECT_EQ(status.phase, Phase::upToDate);
    EXPECT_TRUE(updater.runs.empty()) << "no companion is considered for an older application";
    EXPECT_TRUE(relaunched.empty());
}

// One way for a pass to fail: what to arrange on the rig, and the message and kind the final
// status must then carry. The name also becomes part of the test's name, so it has to be unique
// and made of letters, digits and underscores.
struct FailureRow {
    const char* name;
    // Called after runningVersion has been chosen from appCurrent, so a row may still overwrite
    // it, as the row with "1.x" does.
    std::function<void(PassRig&)> arrange;
    const char* message;
    // Empty in the rows that end with the cannotCheck message; the others name the kind exactly.
    const char* kind;
    bool appCurrent = false;  // the companions' rows: the application runs the feed's version
};

const std::vector<FailureRow> failureRows = {
    {"RunningVersionUnreadable", [](PassRig& t) { t.runningVersion = "1.x"; }, texts::cannotCheck, ""},
    {"NoFeedOnTheServer", [](PassRig&) {}, texts::cannotCheck, ""},
    {"FeedSignature", [](PassRig& t) { t.publish(); ts::setUpdateFault(*t.download, "feed", "bad-signature"); },
     texts::untrusted, "feedSignature"},
    {"AnotherInstallation",
     [](PassRig& t) {
         // The three identity elements are filled with A, B and C. The row expects
         // wrongInstallation and not feedSignature, so it has to be the identity that the pass
         // stumbles over.
         feed_fixtures::Item item;
         item.identity = "<harbelle:teamIdentifier>A</harbelle:teamIdentifier><harbelle:bundleIdentifier>B"
                         "</harbelle:bundleIdentifier><harbelle:updatePolicy>C</harbelle:updatePolicy>";
         t.serveFeedOnce(feed_fixtures::channel({item}));
     },
     texts::wrongInstall, "wrongInstallation"},
    {"OnlyABrokenNewerItemBesidesTheRunningOne",
     [](PassRig& t) {
         // The item at 1.0.64 is readable and equals the running version, but the one at 1.0.66
         // has no usable enclosure. The pass must not settle for the readable item and call itself
         // up to date.
         feed_fixtures::Item current, newer;
         current.version = "1.0.64";
         newer.version = "1.0.66";
         newer.enclosure = "<nothing/>";
         t.serveFeedOnce(feed_fixtures::channel({current, newer}));
     },
     texts::newerUnusable, "newerUnusable"},
    {"ArchiveDownload", [](PassRig& t) { t.publish(); ts::setUpdateFault(*t.download, "app", "short"); },
     texts::notInstalled, "downloadFailed"},
    {"ArchiveSignature", [](PassRig& t) { t.publish(); ts::setUpdateFault(*t.download, "app", "tamper"); },
     texts::notInstalled, "archiveSignature"},
    {"ExecutableOfAnotherVersion",
     [](PassRig& t) {
         // The feed announces 1.0.66 but points to the archive published as 1.0.65, with that
         // archive's true length and signature. Download and signature check therefore succeed,
         // and what is left to refuse is the version of the executable inside.
         const auto app = t.publish("1.0.65").packages["app"];
         feed_fixtures::Item item;
         item.version = "1.0.66";
         item.enclosure = "<enclosure url=\"https://download.nexory.localtest" + app.path + "\" length=\"" +
                          std::to_string(app.length) + "\" sparkle:edSignature=\"" + app.signature + "\"/>";
         t.serveFeedOnce(feed_fixtures::channel({item}));
     },
     texts::notInstalled, "archiveInvalid"},
    {"NoPendingFolder", [](PassRig& t) { t.publish(); t.pendingFolderText.clear(); }, texts::notInstalled,
     "writeFailed"},
    {"ProgramNotReplaced", [](PassRig& t) { t.publish(); t.updater.replaces["update"] = false; }, texts::notInstalled,
     "installMismatch"},
    // Another account holds the program without sharing its deletion: said as
    // such, no mismatch of the installation.
    {"ProgramHeldByAnotherAccount",
     [](PassRig& t) {
         t.publish();
         // The same setting on its own gives installMismatch in the row ProgramNotReplaced; the
         // updater's answer on the next line is what turns it into the held-name message.
         t.updater.replaces["update"] = false;
         t.updater.answers["update"] = "rejected busy";
     },
     texts::nameHeld, "serviceRefused"},
    {"RestartFailed", [](PassRig& t) { t.publish(); t.relaunchWorks = false; }, texts::notInstalled, "relaunchFailed"},
    {"AgentAnswersOtherwise",
     [](PassRig& t) {
         // The answer sounds like success, yet it is not the one the pass accepts for the agent,
         // so the row ends as serviceRefused.
         t.publish("1.0.65", {"app", "agent"});
         t.updater.answers["agent"] = "installed";
     },
     texts::notInstalled, "serviceRefused", true},
    {"AgentGivesNoAnswer",
     [](PassRig& t) {
         // Silence from the updater counts like a wrong answer: same message and same kind as the
         // row before.
         t.publish("1.0.65", {"app", "agent"});
         t.updater.answers["agent"] = "";
     },
     texts::notInstalled, "serviceRefused", true},
    {"AgentArchiveRefused",
     [](PassRig& t) {
         // A tampered agent archive is reported as archiveInvalid, where the same fault on the
         // application's archive gives archiveSignature.
         t.publish("1.0.65", {"app", "agent"});
         ts::setUpdateFault(*t.download, "agent", "tamper");
     },
     texts::notInstalled, "archiveInvalid", true},
    {"AgentDownloadFailed",
     [](PassRig& t) {
         // A failed agent download ends as cannotCheck without a kind, unlike the application's
         // download, which gives notInstalled and downloadFailed.
         t.publish("1.0.65", {"app", "agent"});
         ts::setUpdateFault(*t.download, "agent", "long");
     },
     texts::cannotCheck, "", true},
    {"AgentUnreadable",
     [](PassRig& t) {
         // The agent is published first and its installed executable then deleted, so there is no
         // file left whose version could be compared with the feed.
         t.publish("1.0.65", {"app", "agent"});
         (void)platform::deleteFile(installed("TorvaNexoryAgent.exe"));
     },
     texts::notInstalled, "writeFailed", true},
    {"AgentWithoutPendingFolder",
     [](PassRig& t) {
         t.publish("1.0.65", {"app", "agent"});
         t.pendingFolderText.clear();
     },
     texts::notInstalled, "writeFailed", true},
};

// GoogleTest finds this by the type's namespace, so it has to stay beside FailureRow. Without it a
// failing row would be printed as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* os) { *os << row.name; }

// PassRig already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class PassFailures : public PassRig, public ::testing::WithParamInterface<FailureRow> {};

TEST_P(PassFailures, GiveTheirMessageAndKind) {
    const auto& row = GetParam();
    // With 1.0.65 running, the published 1.0.65 is not newer and the pass moves on to the
    // companions. Left at 1.0.64 it would update the application instead and never reach the
    // failure the row arranges.
    if (row.appCurrent) runningVersion = "1.0.65";
    row.arrange(*this);
    const auto& status = run();
    EXPECT_EQ(status.phase, Phase::failed);
    EXPECT_EQ(status.message, row.message);
    EXPECT_EQ(status.errorKind, row.kind);
    // A failed pass resets the progress to -1, where upToDate and incomplete end at 1.
    EXPECT_EQ(status.progress, -1.0);
    EXPECT_FALSE(status.busy);
    const std::string kind = row.kind;
    // Companion rows are left out because AgentArchiveRefused shares the kind archiveInvalid,
    // while these checks concern the application's own archive and program.
    if (!row.appCurrent && (kind == "archiveSignature" || kind == "archiveInvalid")) {
        EXPECT_FALSE(dropped("update.zip")) << "nothing is handed over";
        EXPECT_TRUE(updater.runs.empty());
        EXPECT_EQ(installedVersion("TorvaNexory.exe"), "1.0.64");
    }
    // In the RestartFailed row the restart itself is what fails, so the list of restarts is not
    // judged there. In the other rows no restart may have been asked for.
    if (kind != "relaunchFailed") {
        EXPECT_TRUE(relaunched.empty());
    }
}

// The last argument names each instance after its row, for example
// Rows/PassFailures.GiveTheirMessageAndKind/FeedSignature, instead of by its index.
INSTANTIATE_TEST_SUITE_P(Rows, PassFailures, ::testing::ValuesIn(failureRows),
                         [](const ::testing::TestParamInfo<FailureRow>& row) { return std::string(row.param.name); });

// One publication serves all the passes here. Each failed download leaves 1.0.64 in place, so the
// next pass has the archive to fetch again; the pass that succeeds therefore has to come last.
TEST_F(UpdatePass, TheDownloadsLogWhatWentWrong) {
    const auto app = publish().packages["app"];
    struct Case {
        const char* kind;
        const char* extra;
        std::string line;
    };
    // The expected numbers follow from the published length. "short" ends one byte early, "stall"
    // stops at half of it, rounded down (101 bytes would give 50), and four redirections are one
    // more than the three allowed.
    const std::vector<Case> cases = {
        {"long", "", "update: more than " + std::to_string(app.length) + " bytes"},
        {"short", "",
         "update: ended after " + std::to_string(app.length - 1) + " of " + std::to_string(app.length) +
             " announced bytes, error 0"},
        {"redirects", "\"count\":4", "update: redirection 302 refused, more than 3"},
        {"stall", "", "update: read error after " + std::to_string(app.length / 2) + " bytes, error 12002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ts::setUpdateFault(*download, "app", c.kind, c.extra);
        const auto& status = run();
        EXPECT_EQ(status.errorKind, "downloadFailed");
        // The four lines differ from one another, so a line left by an earlier case cannot satisfy
        // a later one.
        EXPECT_TRUE(logged(c.line)) << c.line;
    }
    // A 304 is an answer, not a redirect.
    download->queue(app.path, "[{\"status\":304,\"headers\":{\"Location\":\"/elsewhere.zip\"}}]");
    // The queued answer carries a Location header, so a client that followed any 3xx status would
    // ask for /elsewhere.zip instead of logging the 304.
    EXPECT_EQ(run().errorKind, "downloadFailed");
    EXPECT_TRUE(logged("update: answer 304"));
    // Three redirects are followed.
    ts::setUpdateFault(*download, "app", "redirects", "\"count\":3");
    // The count of one restart also shows that none of the failed passes before it restarted
    // anything.
    EXPECT_EQ(run().phase, Phase::installing);
    EXPECT_EQ(relaunched.size(), 1u);
}

// Waiting ends the pass: the status is no longer busy, and the message tells the user what it
// waits for.
TEST_F(UpdatePass, WaitsWhileAnInstallationRuns) {
    publish();
    installing = true;
    const auto& status = run();
    EXPECT_EQ(status.phase, Phase::waiting);
    EXPECT_EQ(status.message, texts::waitInstall);
    EXPECT_FALSE(status.busy);
    // The number of times the archive was served shows that the wait is decided before the
    // download, not after it.
    EXPECT_EQ(timesServed(*download, release.packages["app"].path), 0) << "no download while it waits";
}

TEST_F(UpdatePass, AProgramAlreadyOnDiskIsOnlyRestartedInto) {
    publish("1.0.65");
    install("TorvaNexory.exe", 1, 0, 66);
    const auto& status = run();
    // Neither downloading nor verifying appears. The program on disk is 1.0.66, past the announced
    // 1.0.65, so being at least as new as the feed is enough; the status still names the feed's
    // version.
    EXPECT_EQ(phases(), (std::vector<Phase>{Phase::checking, Phase::installing}));
    EXPECT_EQ(status.version, "1.0.65");
    EXPECT_EQ(timesServed(*download, release.packages["app"].path), 0);
    EXPECT_EQ(relaunched.size(), 1u);
    EXPECT_TRUE(logged("update: already on disk, restarting only"));
}

// An updater that leaves every set's folder unanswered (whatever version it
// says) gets each set again under the fixed names, after one more try with
// the folder; one that takes folders never does, answer or not. Nothing of
// any set stays in pending either way.
TEST_F(UpdatePass, ASetLeftUntouchedIsHandedAgainUnderTheFixedNamesAndNothingStays) {
    // A listing that fails counts as not empty, so a pending folder that cannot be read does not
    // pass for a clean one.
    const auto pendingEmpty = [] {
        const auto names = platform::listFolder(pending);
        return names && names->empty();
    };
    runningVersion = "1.0.65";
    publish("1.0.65", {"app", "agent", "updater"});
    updater.readsFixedNamesOnly = true;
    EXPECT_EQ(run().phase, Phase::upToDate);
    // Three entries for each companion: the folder, the folder once more, then the fixed names.
    // The agent is finished before the updater's own set is handed over.
    EXPECT_EQ(updater.runs, (std::vector<std::string>{"agent", "agent", "agent", "updater", "updater", "updater"}));
    EXPECT_EQ(installedVersion("TorvaNexoryAgent.exe"), "1.0.65");
    EXPECT_EQ(installedVersion("TorvaNexoryUpdater.exe"), "1.0.65");
    EXPECT_TRUE(logged("agent: the updater left the set's folder, handed under the fixed names"));
    EXPECT_TRUE(pendingEmpty());

    // Only the agent is put back. The updater stays at 1.0.65 from the pass above, so the second
    // pass has a single companion to bring forward.
    install("TorvaNexoryAgent.exe", 1, 0, 64);
    updater.readsFixedNamesOnly = false;
    updater.answers["agent"] = "";
    updater.runs.clear();
    (void)run();
    EXPECT_EQ(updater.runs, std::vector<std::string>{"agent"}) << "a set taken without an answer is not handed again";
    EXPECT_TRUE(pendingEmpty());
}

TEST_F(UpdatePass, TheCompanionsFollowTheCurrentApplication) {
    runningVersion = "1.0.65";
    publish("1.0.65", {"app", "agent", "updater"});
    auto status = run();
    EXPECT_EQ(status.phase, Phase::upToDate);
    EXPECT_EQ(updater.runs, (std::vector<std::string>{"agent", "updater"}));
    EXPECT_EQ(installedVersion("TorvaNexoryAgent.exe"), "1.0.65");
    EXPECT_EQ(installedVersion("TorvaNexoryUpdater.exe"), "1.0.65");
    EXPECT_TRUE(status.agentUpdated);
    // The status still gives 1.0.64 although the file on disk is already 1.0.65: this field is not
    // refreshed once the updater has been replaced.
    EXPECT_EQ(status.serviceVersion, "1.0.64");
    EXPECT_EQ(status.serviceAnswer, 1);
    EXPECT_TRUE(logged("service: now 1.0.65 after the run, 1.0.65 announced"));

    // Both current now: nothing to do, and the next start clears the agent flag.
    updater.runs.clear();
    status = run();
    EXPECT_EQ(status.phase, Phase::upToDate);
    EXPECT_TRUE(updater.runs.empty());
    EXPECT_FALSE(status.agentUpdated);
}

TEST_F(UpdatePass, AnUpdaterLeftBehindMakesThePassIncomplete) {
    runningVersion = "1.0.65";
    publish("1.0.65", {"app", "updater"});
    // The updater is run but its file stays as it was. The pass judges the outcome by the version
    // found after the run, as the log line below shows.
    updater.replaces["updater"] = false;
    auto status = run();
    EXPECT_EQ(status.phase, Phase::incomplete);
    EXPECT_EQ(status.message, texts::incomplete);
    // The status and the log call this component "service", while the package and the run list
    // call it "updater".
    EXPECT_EQ(status.behind, "service");
    EXPECT_EQ(status.progress, 1.0);
    EXPECT_TRUE(logged("service: still 1.0.64 after the run, 1.0.65 announced"));
    EXPECT_TRUE(logged("check: running 1.0.65, component behind: service"));

    updater.replaces["updater"] = true;
    status = run();
    EXPECT_EQ(status.phase, Phase::upToDate);
    EXPECT_TRUE(status.behind.empty());

    // An updater archive that fails its check leaves it behind too.
    install("TorvaNexoryUpdater.exe", 1, 0, 64);
    // The same fault on the agent's archive makes the whole pass fail, as in the row
    // AgentArchiveRefused; on the updater's archive the pass ends as incomplete.
    ts::setUpdateFault(*download, "updater", "tamper");
    status = run();
    EXPECT_EQ(status.phase, Phase::incomplete);
    EXPECT_TRUE(logged("service: archive refused, signature"));
}

TEST_F(UpdatePass, TheAgentRefusedWhileAPluginIsInUse) {
    runningVersion = "1.0.65";
    publish("1.0.65", {"app", "agent", "updater"});
    // Both settings are needed: the answer gives the reason for the refusal, and the next line
    // keeps the agent's file at its old version.
    updater.answers["agent"] = "rejected in-use";
    updater.replaces["agent"] = false;

    // An agent older than 0.2.48 cannot go after the service: wait, updater untouched.
    install("TorvaNexoryAgent.exe", 0, 2, 47);
    auto status = run();
    EXPECT_EQ(status.phase, Phase::waiting);
    EXPECT_EQ(status.message, texts::waitDaw);
    // The updater is published too, yet it is not run: with an agent at 0.2.47 the order cannot be
    // turned round.
    EXPECT_EQ(updater.runs, std::vector<std::string>{"agent"});
    EXPECT_TRUE(logged("agent: installed agent too old to go after the service, waiting"));

    // From 0.2.48 the updater goes first and the agent is asked once more.
    install("TorvaNexoryAgent.exe", 0, 2, 48);
    updater.runs.clear();
    status = run();
    // The agent is asked, the updater replaced, the agent asked again. The answer is still
    // "rejected in-use", so the pass ends in waiting even though the updater was brought forward.
    EXPECT_EQ(updater.runs, (std::vector<std::string>{"agent", "updater", "agent"}));
    EXPECT_EQ(status.phase, Phase::waiting);
    EXPECT_TRUE(logged("agent: the service was replaced, asking again"));

    // Replaced while a DAW is open: logged, and the status carries it.
    install("TorvaNexoryAgent.exe", 0, 2, 48);
    updater.answers.erase("agent");
    updater.replaces["agent"] = true;
    // An open DAW does not stop the replacement by itself; the updater's answer decides. This text
    // is only repeated in the log line.
    daw = "DAW seen by name (known name)";
    status = run();
    EXPECT_EQ(status.phase, Phase::upToDate);
    EXPECT_TRUE(status.agentUpdated);
    EXPECT_TRUE(logged("agent: agent replaced while a DAW is open (DAW seen by name (known name))"));
}

// The application's minute tick while the update waits for DAWs: a wait no
// DAW program explains (a host the agent counts) keeps the periodic check;
// once the DAW seen while waiting has closed, the next tick takes the update
// up again, not the periodic check ten minutes on.
TEST_F(UpdatePass, AnUpdateThatWaitedForADawGoesOnAtTheTickAfterItClosed) {
    // The same starting point as the too-old agent above: one refused run, then waiting for the
    // DAW.
    runningVersion = "1.0.65";
    publish("1.0.65", {"app", "agent"});
    updater.answers["agent"] = "rejected in-use";
    updater.replaces["agent"] = false;
    install("TorvaNexoryAgent.exe", 0, 2, 47);
    bool dawOpen = false;
    SelfUpdateHost host;
    host.dawRunning = [&] { return dawOpen; };
    // The clock stands still, so the periodic check never comes due between ticks. A further pass
    // can then only come from the DAW having closed.
    host.clockMs = [] { return std::int64_t{1760000000000}; };
    host.displayPresent = [] { return false; };
    ASSERT_EQ(platform::createFolders(userDataFolder()), 0u);
    SelfUpdate self(host, userDataFolder(), "https://store.nexory.localtest", runningVersion, environment());
    // Pumps messages until the controller's pass is over and its last posts have arrived, for at
    // most about thirty seconds. After a timeout it returns the state as it is, and the caller's
    // expectation fails on that.
    const auto settled = [&]() -> const AppUpdateStatus& {
        look_tests::pump(50);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (self.controller()->running() && std::chrono::steady_clock::now() < until) look_tests::pump(20);
        look_tests::pump(100);
        return self.controller()->state();
    };
    // Making the controller is enough to begin the first pass; nothing here calls start.
    self.makeController();
    ASSERT_EQ(settled().message, texts::waitDaw);
    self.checkTick();
    EXPECT_EQ(settled().message, texts::waitDaw);
    EXPECT_EQ(updater.runs.size(), 1u) << "no DAW program seen: the periodic check decides";

    // This tick has to see the DAW open. Had it closed between two ticks unseen, the next one
    // would look like the case above and leave the matter to the periodic check.
    dawOpen = true;
    self.checkTick();
    EXPECT_EQ(updater.runs.size(), 1u) << "the DAW runs";
    dawOpen = false;
    updater.answers.erase("agent");
    updater.replaces["agent"] = true;
    self.checkTick();
    EXPECT_EQ(settled().phase, Phase::upToDate);
    EXPECT_EQ(updater.runs, (std::vector<std::string>{"agent", "agent"}));
    // The closing is used up by the tick before, so this one starts no third run.
    self.checkTick();
    EXPECT_EQ(updater.runs.size(), 2u);
}

// The stalled download holds the pass in its downloading phase long enough for a second start and
// then a close to fall into it.
TEST_F(UpdatePass, AStartWhileAPassRunsChangesNothing) {
    publish();
    ts::setUpdateFault(*download, "app", "stall");
    controller = makeAppUpdates([this](const AppUpdateStatus& s) { statuses.push_back(s); }, environment());
    controller->start();
    while (controller->state().phase != Phase::downloading) look_tests::pump(10);
    // Counted once downloading has been reached, so the first pass's own checking post lies before
    // this mark and is not mistaken for a restarted pass.
    const auto before = statuses.size();
    controller->start();
    look_tests::pump(50);
    for (std::size_t i = before; i < statuses.size(); ++i) EXPECT_NE(statuses[i].phase, Phase::checking);

    // Closing during the download: the pass stops at its next read and posts nothing.
    const auto t0 = std::chrono::steady_clock::now();
    // Destroying the controller has to end the pass in the middle of a stalled read; the limit of
    // five seconds below shows that it does not wait the stall out.
    controller.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    look_tests::pump(100);
    // How many bytes had arrived depends on the moment of closing, so only the beginning and the
    // end of the line are compared.
    const auto lines = logLines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.starts_with("update: stopped after ") && l.ends_with(" bytes, Nexory closing");
    }));
}

TEST_F(UpdatePass, NoNetworkNamesTheCauseInTheLog) {
    download.reset();  // its host still leads to its port, where nobody listens now
    const auto& status = run();
    EXPECT_EQ(status.message, texts::cannotCheck);
    // The user sees the same message as for a server without a feed, so the log alone tells the
    // two apart. The line also shows that a second attempt is made before the pass gives up.
    EXPECT_TRUE(logged("feed: no answer, error 12029 (cannot connect) at a second attempt"));
}

}  // namespace
}  // namespace pass_testing
