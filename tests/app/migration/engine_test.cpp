// The engine's state machine on a stand-in machine holding former copies:
// refusals, one coalesced look, the wait for audio hosts, restores, the
// migrate job's results and an exception inside a job.
#include "tests/app/migration/migration_rig.h"

#include "app/install/updater_requests.h"

#include <functional>

namespace migration_testing {
namespace {

// Fixture for the engine's tests. Copies and deliveries are laid out first, the engine then looks
// at them on its own thread, and settle() must come before a snapshot is compared, since refresh,
// start, restore and acknowledge may return while their job still runs.
class EngineTest : public MigrationTest {
public:
    void SetUp() override {
        MigrationTest::SetUp();
        // Creates JUCE's message manager on the test's thread before an engine exists, so that
        // this thread counts as the message thread.
        juce::MessageManager::getInstance();
        // The agent refuses every legacy grant: no updater run is started.
        grantAgent() = [this](std::vector<std::uint8_t> payload) {
            // The payload is read as text with one field per line. The name starts 5 characters
            // after the find, the length of "name=", and ends at the next newline:
            // "name=legacy-x.req\n" gives "legacy-x.req". The field has to be present for the
            // offsets to hold.
            const std::string text(payload.begin(), payload.end());
            const auto name = text.find("name=");
            granted.push_back(text.substr(name + 5, text.find('\n', name) - name - 5));
            Reply reply;
            reply.status = ReplyStatus::denied;
            reply.code = "GRANT_REFUSED";
            return reply;
        };
    }
    void TearDown() override {
        // The agent's function captures this fixture, so it is emptied before the fixture goes; a
        // later call would otherwise reach a destroyed object.
        grantAgent() = {};
        MigrationTest::TearDown();
    }
    std::vector<std::string> granted;  // names of the legacy grants asked for

    // Gives an engine that has finished its first look and stands in state 2, "found". Copies,
    // deliveries and the installer's looks are best set before the call, because the look happens
    // in here. The state is checked with EXPECT, as the ASSERT macros return without a value and
    // cannot be used in a function that returns one.
    std::unique_ptr<mig::WinEngine> foundEngine() {
        auto engine = makeEngine();
        engine->refresh();
        settle(*engine);
        EXPECT_EQ(engine->snapshot().state, 2);
        return engine;
    }
};

// Three copies give two items: a known delivery filters the copies by its formats, while a product
// without one keeps them all. The order of the items is checked too, since the later tests index
// into it.
TEST_F(EngineTest, AFirstLookFindsTheFormerEditionsOfferedByTheirDeliveries) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    placeKnown("sonwick", "Sonwick.clap", "clap");
    placeKnown("calvenor-beta", "Calvenor_beta.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});  // offers no clap: that copy is not listed
    auto engine = foundEngine();
    const auto s = engine->snapshot();
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[0].identity, "sonwick");
    EXPECT_EQ(s.items[0].product, "Sonwick");
    EXPECT_EQ(s.items[0].version, "2.0.0");
    ASSERT_EQ(s.items[0].copies.size(), 1u);
    EXPECT_EQ(s.items[0].copies[0].format, "vst3");
    EXPECT_TRUE(s.items[0].copies[0].computer);
    // No delivery known yet: every copy is listed, without a version.
    EXPECT_EQ(s.items[1].identity, "calvenor-beta");
    EXPECT_TRUE(s.items[1].beta);
    EXPECT_TRUE(s.items[1].version.isEmpty());
    EXPECT_TRUE(s.betasFound);
    // Products carry the plain name, so "calvenor-beta" appears as "Calvenor".
    EXPECT_EQ(s.products, juce::StringArray({"Sonwick", "Calvenor"}));
    // Three copies were placed and the clap one is left out, hence 2.
    EXPECT_EQ(s.count, 2);
}

// The argument of start says whether betas are included. With just a beta on the machine, false
// finds nothing to do and true migrates it.
TEST_F(EngineTest, StartRefusesWithoutAReadyItemOfTheAskedKind) {
    placeKnown("sonwick-beta", "Sonwick_beta.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    auto engine = foundEngine();
    // The revision is taken before the refusal, to show that a refused start leaves the snapshot
    // as it was and gives the host nothing to read again.
    const auto before = engine->snapshot().revision;
    EXPECT_FALSE(engine->start(false));
    EXPECT_EQ(engine->snapshot().revision, before);
    EXPECT_TRUE(engine->start(true));
    settle(*engine);
    const auto s = engine->snapshot();
    EXPECT_EQ(s.state, 6);
    ASSERT_EQ(s.steps.size(), 1u);
    // A step is named by the identity of the former copy, beta suffix included, whereas the
    // installer below is asked for the product "Sonwick".
    EXPECT_EQ(s.steps[0].product, "sonwick-beta");
    EXPECT_EQ(s.steps[0].state, mig::StepState::done);
    EXPECT_EQ(s.progress, 100);
    // The reserve's end is counted from the rig's clock. An exact comparison works because this
    // test does not move that clock between the job and this line.
    EXPECT_EQ(s.keptUntil.toMilliseconds(), nowMs.load() + mig::keptMs);
    EXPECT_EQ(installer.started, juce::StringArray({"Sonwick migration"}));
}

// Three former copies of two products: the installer must be asked twice, not three times, and
// still each copy gets its own step. The second request is made to fail, to see how a mixed result
// is summed up.
TEST_F(EngineTest, AProductAndItsBetaGiveOneRequestAndTwoSteps) {
    placeKnown("calvenor", "Calvenor.vst3", "vst3");
    placeKnown("calvenor-beta", "Calvenor_beta.vst3", "vst3");
    placeKnown("quorvel", "Quorvel.vst3", "vst3");
    deliveries["Calvenor"] = deliveryOf("Calvenor", {"vst3"});
    deliveries["Quorvel"] = deliveryOf("Quorvel", {"vst3"});
    // The install of Quorvel answers with a failure whose reason is "service"; Calvenor has no
    // outcome set here and succeeds.
    installer.outcomes["Quorvel"] = outcomeOf(3, "service");
    auto engine = foundEngine();
    ASSERT_TRUE(engine->start(true));
    settle(*engine);
    const auto s = engine->snapshot();
    EXPECT_EQ(installer.started, juce::StringArray({"Calvenor migration", "Quorvel migration"}));
    ASSERT_EQ(s.steps.size(), 3u);
    EXPECT_EQ(s.steps[0].product, "calvenor");
    EXPECT_EQ(s.steps[1].product, "calvenor-beta");  // the beta row joins its product's request
    EXPECT_EQ(s.steps[1].name, "Calvenor");
    EXPECT_EQ(s.steps[2].state, mig::StepState::failed);
    EXPECT_EQ(s.steps[2].reason, "service");
    // One success, one failure at the service: failed, everything put back, stage 4.
    EXPECT_EQ(s.state, 7);
    // The stage follows the reason: "service" gives 4 here, while "other-copy" gives 3 in the test
    // of a failure not put back.
    EXPECT_EQ(s.failureStage, 4);
    EXPECT_EQ(s.failuresInARow, 1);
    // Progress falls back to 0 although Calvenor's install succeeded: a migration with a failed
    // step does not keep a partial figure.
    EXPECT_EQ(s.progress, 0);
    EXPECT_EQ(s.detail, "Quorvel: installation: ");
}

// A former setup can serve several products. Sonwick's has no other user here, so it may go aside;
// Calvenor's is still needed by Quorvel.clap and must not even be asked for.
TEST_F(EngineTest, FormerSetupsGoAsideOnlyWhenNoCopySharingThemRemains) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    placeKnown("calvenor", "Calvenor.vst3", "vst3");
    // Quorvel gets no delivery, so its copy stays on disk through the whole migration.
    placeKnown("quorvel", "Quorvel.clap", "clap");  // shares Calvenor's setup, and is not migrated
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    deliveries["Calvenor"] = deliveryOf("Calvenor", {"vst3"});
    // Runs when the installer is asked for a product and deletes that product's vst3 bundle.
    // Without it the former copies would still be there after the install, and no setup would be
    // free to go aside.
    installer.onStart = [this](const juce::String& product) {
        // The install sets the former copy aside.
        (void)platform::removeTree(usual("vst3") + "\\" + product.toStdString() + ".vst3");
    };
    auto engine = foundEngine();
    ASSERT_TRUE(engine->start(false));
    settle(*engine);
    // One grant, for Sonwick. Calvenor was migrated as well, but a name with "calvenor" in it
    // would mean that the setup Quorvel depends on was about to be moved.
    EXPECT_EQ(granted, (std::vector<std::string>{"legacy-programs-aside-sonwick.req"}));
    // The agent refused it: the migration is done, its former programs not.
    EXPECT_EQ(engine->snapshot().state, 6);
    // State 6 with a failure stage: the refusal is reported without turning the finished migration
    // into a failed one, so code reading the snapshot cannot take a non-zero stage as proof of
    // failure.
    EXPECT_EQ(engine->snapshot().failureStage, 5);
}

// Follows a failed migration through its acknowledgement. The installer deletes nothing here, so
// the new look finds the same copy and the engine is ready to start again.
TEST_F(EngineTest, AFailureNotPutBackAndAcknowledgeLooksAgain) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    // The last argument says that the former copy was not put back. That is what leads to state 8,
    // where a failure with everything put back ends in 7.
    installer.outcomes["Sonwick"] = outcomeOf(3, "other-copy", false);
    auto engine = foundEngine();
    ASSERT_TRUE(engine->start(false));
    settle(*engine);
    auto s = engine->snapshot();
    EXPECT_EQ(s.state, 8);
    EXPECT_EQ(s.failureStage, 3);

    // Acknowledging a failure starts a new look as a job, hence the settle before the state is
    // read.
    engine->acknowledge();
    settle(*engine);
    EXPECT_EQ(engine->snapshot().state, 2);
    // In "found" (or "done") acknowledging changes nothing.
    const auto revision = engine->snapshot().revision;
    // The count of notices is compared next to the revision, because a notice sent without a
    // change would wake the host for nothing and the revision alone would not show it.
    const int told = published.load();
    engine->acknowledge();
    EXPECT_EQ(engine->snapshot().revision, revision);
    EXPECT_EQ(published.load(), told) << "nothing changed, nothing told";
}

// Every change of the snapshot is told to the host, which reads it then
// rather than on a tick of its own.
TEST_F(EngineTest, EveryNewSnapshotIsToldToTheHost) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    // The migration has to fail, since acknowledging a finished one changes nothing and the third
    // step below would then have no change to count.
    installer.outcomes["Sonwick"] = outcomeOf(3, "other-copy", false);
    auto engine = makeEngine();
    // Runs one step and compares two differences: how far the revision moved and how many notices
    // were sent. A revision going from 4 to 7 needs exactly three notices. Both are read before
    // the step and again after settling, as changes also come from the job's thread.
    const auto toldFor = [&](const char* what, const std::function<void()>& step) {
        const auto revision = engine->snapshot().revision;
        const int told = published.load();
        step();
        settle(*engine);
        const auto changes = engine->snapshot().revision - revision;
        // Without this check a step that did nothing would pass, 0 notices for 0 changes.
        EXPECT_GT(changes, 0) << what;
        EXPECT_EQ(published.load() - told, changes) << what << ": each change told once";
    };
    toldFor("the first look", [&] { engine->refresh(); });
    // ASSERT leaves just this small lambda when it fails; the comparison in toldFor still runs.
    toldFor("a migration that fails", [&] { ASSERT_TRUE(engine->start(false)); });
    toldFor("its acknowledgement", [&] { engine->acknowledge(); });
}

// A migration first looks at each product through the installer and installs in a second pass. One
// unrecognised copy, even of the last product, holds back all the installs until the user has
// answered.
TEST_F(EngineTest, CopiesNobodyRecognisesAreAskedAboutBeforeAnyInstall) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    placeKnown("quorvel", "Quorvel.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    deliveries["Quorvel"] = deliveryOf("Quorvel", {"vst3"});
    // A look that ends in outcome 2 with a copy in its unknown list is a question, not a failure.
    // Sonwick has no such look set, so the question comes from Quorvel alone.
    replace::Outcome asked = outcomeOf(2);
    replace::Copy copy;
    copy.product = "Quorvel";
    copy.format = "vst3";
    copy.path = "C:\\Program Files\\Common Files\\VST3\\Quorvel (old).vst3";
    copy.version = "0.9-beta";
    asked.unknown.push_back(copy);
    installer.looks["Quorvel"] = asked;
    auto engine = foundEngine();

    // The answer counts only while a question is open. Taken here, it would let a later migration
    // pass over copies the user was never shown.
    engine->retry(true);  // nothing asked yet: no answer is taken
    EXPECT_EQ(engine->snapshot().state, 2);

    ASSERT_TRUE(engine->start(false));
    settle(*engine);
    auto s = engine->snapshot();
    // Both looks are done and no install is started: Sonwick had nothing to ask about, yet it
    // waits with Quorvel.
    EXPECT_EQ(installer.looked, juce::StringArray({"Sonwick", "Quorvel"}));
    EXPECT_TRUE(installer.started.isEmpty());
    // The engine returns to "found" with stage 0, so waiting for an answer is not shown as a
    // failure.
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.failureStage, 0);
    ASSERT_EQ(s.unknown.size(), 1u);
    // The path is cut at its last backslash into the folder and the file name that are shown to
    // the user.
    EXPECT_EQ(s.unknown[0].folder, "C:\\Program Files\\Common Files\\VST3");
    EXPECT_EQ(s.unknown[0].fileName, "Quorvel (old).vst3");
    // The sign of a beta given with this copy is its version, "0.9-beta".
    EXPECT_TRUE(s.unknown[0].beta);

    // With a question open, the same call is now the user's consent: the migration goes on and
    // installs both products in the order of the items.
    engine->retry(true);
    settle(*engine);
    EXPECT_EQ(installer.started, juce::StringArray({"Sonwick migration", "Quorvel migration"}));
    s = engine->snapshot();
    EXPECT_EQ(s.state, 6);
    // The question goes once answered; a copy left in the list would be asked about again.
    EXPECT_TRUE(s.unknown.empty());
}

// Holds a migration in the middle of its install and asks for three looks meanwhile. They must
// merge into one, run after the migration, and that one must use the folders as they are at the
// last request.
TEST_F(EngineTest, RefreshesDuringAMigrationGiveOneLookWithTheNewestPlan) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    auto engine = foundEngine();
    installer.holdBusy = true;
    ASSERT_TRUE(engine->start(false));
    // start returns before the job has reached the installer, so the test polls for about 2
    // seconds at most, 2000 waits of 1 ms. The refreshes below have to arrive while the install is
    // truly under way.
    for (int i = 0; i < 2000 && installer.started.isEmpty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(engine->start(false));  // a job runs
    // While a job runs a restore answers busy, not refused: the same request may succeed later.
    EXPECT_EQ(engine->restore("sonwick", mig::RestoreReason::sound), mig::RestoreResult::busy);
    // Forgets the look made by foundEngine, so that the list compared below holds what happens
    // from here on.
    looks.clear();
    const std::string chosen = "C:\\Plugins\\VST3";
    // The new copy lies in a folder the engine has not been told of yet. The first two refreshes
    // are therefore asked with a plan that could not find it.
    placeBundle(chosen, "Quorvel.vst3", known("quorvel", "vst3"));
    engine->refresh();
    engine->refresh();
    {
        // The settings are changed under the rig's lock because the engine's thread is alive, and
        // the lock is dropped before the next refresh is asked for.
        std::lock_guard<std::mutex> lock(gestureMutex);
        folderSettings.folders["vst3"] = juce::String(chosen);
    }
    // Comes after the change of folder. If the queued look kept the plan of the first request,
    // Quorvel would be missing from the items below.
    engine->refresh();
    installer.release();
    settle(*engine);
    // The migration's own look, then exactly one queued refresh look.
    EXPECT_EQ(looks, (std::vector<bool>{false, true}));
    const auto s = engine->snapshot();
    // Sonwick is still listed, since the installer of the rig leaves the former copy in place
    // unless onStart removes it.
    ASSERT_EQ(s.items.size(), 2u);
    EXPECT_EQ(s.items[1].identity, "quorvel");  // found in the newest plan's chosen folder
    EXPECT_EQ(s.state, 2);  // the refresh look turns "done" into "found"
}

// With an audio host open, start accepts the request but installs nothing; each timer tick then
// asks again whether the host is still there. The test calls the tick by hand, so it depends on no
// real delay.
TEST_F(EngineTest, AnAudioHostArmsTheMigrationUntilATickFindsItClosed) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    auto engine = foundEngine();
    daw = true;
    // True means accepted, not running: the engine is armed in state 3 and no install has begun.
    ASSERT_TRUE(engine->start(false));
    EXPECT_EQ(engine->snapshot().state, 3);
    EXPECT_TRUE(engine->waitingForHosts());
    // Waiting counts as busy, so a restore cannot slip in between the request and the migration.
    EXPECT_EQ(engine->restore("sonwick", mig::RestoreReason::sound), mig::RestoreResult::busy);
    const auto revision = engine->snapshot().revision;
    engine->declineRetry("sonwick");  // changes nothing while armed
    EXPECT_EQ(engine->snapshot().revision, revision);
    // A tick with the host still open leaves everything armed, with no install started.
    engine->timerCallback();
    EXPECT_EQ(engine->snapshot().state, 3);
    EXPECT_TRUE(installer.started.isEmpty());
    daw = false;
    // The first tick without a host ends the wait at once and starts the job, whose result is read
    // only after settling.
    engine->timerCallback();
    EXPECT_FALSE(engine->waitingForHosts());
    settle(*engine);
    EXPECT_EQ(engine->snapshot().state, 6);
    // One install in all: the ticks spent waiting did not pile up further requests.
    EXPECT_EQ(installer.started.size(), 1);
}

// An exception on the engine's thread would end the whole program if it left the thread. It must
// instead become an ordinary failed state with its text kept, plus one reported gesture.
TEST_F(EngineTest, AnExceptionInAMigrationLeavesItFailedAtTheInternalStage) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    auto engine = foundEngine();
    installer.throwOnStart = true;
    ASSERT_TRUE(engine->start(false));
    settle(*engine);
    const auto s = engine->snapshot();
    // State 8, as for a failure not put back: after an exception the engine does not claim that
    // the former copies are in place again.
    EXPECT_EQ(s.state, 8);
    EXPECT_EQ(s.failureStage, 7);
    // The snapshot wraps the exception's text in a sentence, while the gesture below carries the
    // bare "boom" with the cause "internal".
    EXPECT_EQ(s.detail, "the engine stopped: boom");
    const auto jobs = gesturesOf("engine-job");
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].detail, "boom");
    EXPECT_EQ(jobs[0].cause, "internal");
    // The engine stays usable.
    installer.throwOnStart = false;
    // The exception must not leave the engine marked as busy, or this acknowledgement could not
    // start its look.
    engine->acknowledge();
    settle(*engine);
    EXPECT_EQ(engine->snapshot().state, 2);
}

// The install is held and nothing in the test releases it, so the destructor has to cancel it
// before waiting for the thread; waiting first would hang here.
TEST_F(EngineTest, DeletingTheEngineDuringAnInstallCancelsItAndWaitsForTheThread) {
    placeKnown("sonwick", "Sonwick.vst3", "vst3");
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    auto engine = foundEngine();
    installer.holdBusy = true;
    ASSERT_TRUE(engine->start(false));
    for (int i = 0; i < 2000 && installer.started.isEmpty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The installer belongs to the fixture and outlives the engine, which is why its flag can
    // still be read afterwards.
    engine.reset();
    EXPECT_TRUE(installer.cancelled);
}

// The journal of one migrated product: its former vst3 copy set aside by the
// installer into the account's reserve.
struct ReserveJournal {
    std::string token, path;
};

// Goes through a restore from its refusals to the retry card. Two records are written by hand:
// Sonwick's copy really lies in the reserve, Calvenor's record points to nothing. The journal is
// read back after each change, since it must survive the engine.
TEST_F(EngineTest, RestoreRefusalsAndAPutBackFromTheAccountsReserve) {
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    // The store's id of the product, spelled otherwise than its name.
    deliveries["Sonwick"].getDynamicObject()->setProperty("productId", "sonwick");
    const std::string reserve = platform::joinPath(settingsFolder, "Anciennes versions\\account\\20250310-090000");
    // In a record the token is where the copy is kept now and the path is where it came from and
    // must return to.
    const std::string token = platform::joinPath(reserve, "Sonwick.vst3");
    const std::string path = platform::joinPath(usual("vst3"), "Sonwick.vst3");
    placeBundle(reserve, "Sonwick.vst3", known("sonwick", "vst3"));
    mig::Journal journal;
    mig::Record record;
    record.identity = "sonwick";
    record.format = "vst3";
    record.state = "installed";
    record.stamp = "20250310-090000";
    record.where = "account";
    // Put aside four days before the rig's clock, 4 × 86,400,000 ms.
    record.at = nowMs - 4 * 86400000LL;
    record.path = juce::String(path);
    record.token = juce::String(token);
    record.operation = "op-1";
    journal.records.push_back(record);
    // Copied from the first record, so the two differ in identity and token alone and the missing
    // file is what decides canRestore.
    mig::Record calvenor = record;
    calvenor.identity = "calvenor";
    calvenor.token = "C:\\nowhere\\Calvenor.vst3";  // no longer kept: cannot be restored
    journal.records.push_back(calvenor);
    ASSERT_TRUE(mig::writeJournal(settingsFolder, journal));

    auto engine = makeEngine();
    engine->refresh();
    settle(*engine);
    auto s = engine->snapshot();
    ASSERT_EQ(s.restorables.size(), 2u);
    EXPECT_TRUE(s.restorables[0].canRestore);
    EXPECT_FALSE(s.restorables[1].canRestore);
    // Two refusals with one answer: Calvenor has a record but no kept copy, Quorvel has no record
    // at all.
    EXPECT_EQ(engine->restore("calvenor", mig::RestoreReason::sound), mig::RestoreResult::refused);
    EXPECT_EQ(engine->restore("quorvel", mig::RestoreReason::sound), mig::RestoreResult::refused);
    daw = true;
    // Sonwick could be restored, yet an open host stops it. Unlike a migration, a restore does not
    // arm itself and wait; it has to be asked for again.
    EXPECT_EQ(engine->restore("sonwick", mig::RestoreReason::sound), mig::RestoreResult::dawOpen);
    daw = false;

    EXPECT_EQ(engine->restore("sonwick", mig::RestoreReason::crash), mig::RestoreResult::started);
    settle(*engine);
    s = engine->snapshot();
    EXPECT_EQ(s.restoreProduct, "sonwick");
    EXPECT_TRUE(s.restoreFinished);
    ASSERT_EQ(s.restoreFormats.size(), 1u);
    // Result 0 means this format is back in place.
    EXPECT_EQ(s.restoreFormats[0].result, 0);
    // The edition's own removal, by the store's id; no unticked format goes with it.
    EXPECT_EQ(installer.removed, juce::StringArray({"sonwick vst3"}));
    EXPECT_TRUE(installer.untickedRemoved.isEmpty());
    // The bundle is moved, not copied: present at its old path, gone from the reserve.
    EXPECT_TRUE(exists(path));
    EXPECT_FALSE(exists(token));
    const auto after = mig::readJournal(settingsFolder);
    // The record stays in the journal under a new state, and a separate entry keeps the reason
    // given for the restore.
    EXPECT_EQ(after.records[0].state, "restored");
    ASSERT_EQ(after.restored.size(), 1u);
    EXPECT_EQ(after.restored[0].reason, "crash");
    EXPECT_FALSE(after.restored[0].cardSeen);
    // The copy is back, found again, put back since its last install: status 2 and a retry card.
    ASSERT_EQ(s.items.size(), 1u);
    EXPECT_EQ(s.items[0].status, 2);
    ASSERT_EQ(s.restored.size(), 1u);
    // The card exists from the moment of the restore but is not due yet.
    EXPECT_FALSE(s.restored[0].due);
    EXPECT_FALSE(engine->start(false));  // nothing ready: the user put it back

    // Once the card has been seen, the item goes from status 2 to 0, and the journal remembers it
    // for the next run.
    engine->retryCardSeen("sonwick");
    settle(*engine);
    EXPECT_EQ(engine->snapshot().items[0].status, 0);
    EXPECT_TRUE(mig::readJournal(settingsFolder).restored[0].cardSeen);
    // Declining undoes exactly that: status 2 again and the card unseen, in the snapshot and in
    // the journal.
    engine->declineRetry("sonwick");
    settle(*engine);
    EXPECT_EQ(engine->snapshot().items[0].status, 2);
    EXPECT_FALSE(mig::readJournal(settingsFolder).restored[0].cardSeen);
}

// The kept copy is intact but the folder it came from no longer exists. The check has to come
// before the current edition is removed, or the user would end up with neither version.
TEST_F(EngineTest, ARestoreWhoseCheckFindsAnObstacleTouchesNothing) {
    deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    const std::string reserve = platform::joinPath(settingsFolder, "Anciennes versions\\account\\20250310-090000");
    placeBundle(reserve, "Sonwick.vst3", known("sonwick", "vst3"));
    mig::Journal journal;
    mig::Record record;
    record.identity = "sonwick";
    record.format = "vst3";
    record.state = "installed";
    record.stamp = "20250310-090000";
    record.where = "account";
    record.at = nowMs - 86400000LL;
    record.path = "D:\\Gone\\VST3\\Sonwick.vst3";  // its folder is missing
    record.token = juce::String(platform::joinPath(reserve, "Sonwick.vst3"));
    record.operation = "op-1";
    journal.records.push_back(record);
    ASSERT_TRUE(mig::writeJournal(settingsFolder, journal));
    auto engine = makeEngine();
    engine->refresh();
    settle(*engine);
    // The call answers started because the obstacle is found by the job, not by the request; it
    // shows up in the format's result.
    ASSERT_EQ(engine->restore("sonwick", mig::RestoreReason::other), mig::RestoreResult::started);
    settle(*engine);
    const auto s = engine->snapshot();
    ASSERT_EQ(s.restoreFormats.size(), 1u);
    EXPECT_EQ(s.restoreFormats[0].result, 1);
    EXPECT_TRUE(installer.removed.isEmpty());
    const auto checks = gesturesOf("check");
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].cause, "its-folder-is-missing");
    // The record keeps its state, so the restore can be tried again once the folder is back.
    EXPECT_EQ(mig::readJournal(settingsFolder).records[0].state, "installed");
}

}  // namespace
}  // namespace migration_testing
