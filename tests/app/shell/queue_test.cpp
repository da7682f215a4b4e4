// The install actions, the queue loop and the schedule of an operation held
// by a running DAW.
#include "tests/app/shell/shell_rig.h"

#include "app/actions/pressed_failures.h"
#include "app/look/text_lookup.h"
#include "app/pages/cards/pressed_twice.h"
#include "app/store/catalogue/beta_choices.h"

#include <thread>

namespace shell_testing {
namespace {

using look_tests::pumpUntil;

juce::var withMember(juce::var record, const char* name, const juce::var& value) {
    record.getDynamicObject()->setProperty(name, value);
    return record;
}

// The products `ids` placed in the usual VST3 folder, which a move press
// over VST3 reinstalls one by one.
void placeForMove(ShellRig& rig, std::initializer_list<const char*> placed) {
    rig.moves = [ids = std::vector<const char*>(placed)](const juce::String&) {
        std::vector<ui::FolderMove> moves;
        for (const char* id : ids)
            moves.push_back({id, "C:\\Program Files\\Common Files\\VST3\\" + juce::String(id) + ".vst3", false});
        return moves;
    };
    rig.make();
    auto session = threeProducts(0);
    session.installed = placedCopiesOf(placed, "b-2", "2.0");
    rig.inventory->installed = session.installed;
    rig.take(session);
}

// The install under way ends saying `said`; the shell's tick takes its end.
void endInstall(ShellRig& rig, bool succeeded, ui::Text said, bool dawHeld = false) {
    {
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.succeeded = succeeded;
        rig.installer->progress.dawRetry = dawHeld;
        rig.installer->progress.text = ui::text(said);
        rig.installer->progress.busy = false;
    }
    rig.shell->timerCallback();
    pump(10);
}

// Betas asked for during the test, as the beta install action asks them.
class BetasAsked {
public:
    explicit BetasAsked(juce::StringArray ids) : asked(std::move(ids)) {
        for (const auto& id : asked)
            betaChoices().update(id, true);
    }
    ~BetasAsked() {
        for (const auto& id : asked)
            betaChoices().update(id, false);
    }

private:
    juce::StringArray asked;
};

TEST(ShellQueue, ADoublePressCountsOnceAndASecondPressTakesAProductBack) {
    ShellRig rig;
    rig.take(threeProducts(0));
    auto& actions = rig.shell->actions;

    actions.install("a");
    actions.install("a");  // the same click, seen twice
    actions.install("b");  // another card: it counts
    pump(10);
    EXPECT_EQ(rig.started(), juce::StringArray{"a"});
    EXPECT_EQ(rig.queue().products, (juce::StringArray{"a", "b"}));
    EXPECT_EQ(rig.queue().added, 2);

    rig.counter.advance(400);
    actions.install("a");  // the head under way stays
    actions.install("b");  // a waiting product is taken back
    EXPECT_EQ(rig.queue().products, juce::StringArray{"a"});
    EXPECT_EQ(rig.queue().added, 1);
    EXPECT_TRUE(actions.queued("a"));
    EXPECT_FALSE(actions.queued("b"));
    EXPECT_EQ(rig.started(), juce::StringArray{"a"});
}

TEST(ShellQueue, InstallAllSkipsBetaBuildsAndKeepsMigrationItemsAside) {
    ShellRig rig;
    BetasAsked betas({"a"});
    auto session = threeProducts(0);
    session.products[0].product = withMember(session.products[0].product, "onBetaBuild", true);
    rig.engine->snapshot.restored.push_back({"former-c", "c", true});
    rig.take(session);
    pump(10);  // the engine's snapshot reaches the session
    ASSERT_EQ(rig.shell->currentSession().migration.restored.size(), 1u);

    rig.shell->actions.installAll({"a", "b", "c"});
    pump(10);
    EXPECT_EQ(rig.queue().products, juce::StringArray{"b"});
    EXPECT_EQ(rig.started(), juce::StringArray{"b"});
    EXPECT_FALSE(rig.engine->calls.contains("seen former-c"));  // kept for after the run
}

TEST(ShellQueue, InstallAllOfBetaBuildsOnlyRunsTheMigrationRetriesInstead) {
    ShellRig rig;
    BetasAsked betas({"a", "b"});
    auto session = threeProducts(0);
    for (auto& product : session.products)
        if (product.key() != "c")
            product.product = withMember(product.product, "onBetaBuild", true);
    rig.engine->snapshot.restored.push_back({"former-c", "c", true});
    rig.take(session);
    pump(10);
    rig.engine->calls.clear();

    rig.shell->actions.installAll({"a", "b", "c"});
    pump(10);
    EXPECT_TRUE(rig.queue().products.isEmpty());
    EXPECT_TRUE(rig.started().isEmpty());
    EXPECT_EQ(rig.engine->calls, (juce::StringArray{"seen former-c", "refresh"}));
}

TEST(ShellQueue, EntriesAllRefusedEmptyTheQueueAndCallTheFallbackOnce) {
    ShellRig rig;
    rig.take(threeProducts(0));
    {
        // Busy with something else: the entries wait.
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.busy = true;
    }
    rig.shell->actions.installAll({"a", "b", "c"});
    EXPECT_EQ(rig.queue().added, 3);
    {
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.busy = false;
        rig.installer->refuse = true;
    }
    int fallbacks = 0;
    rig.shell->runQueue([&fallbacks] { ++fallbacks; });
    EXPECT_EQ(fallbacks, 1);
    EXPECT_TRUE(rig.queue().products.isEmpty());
    EXPECT_EQ(rig.queue().added, 0);
    EXPECT_EQ(rig.queue().done, 0);
    EXPECT_FALSE(rig.queue().headUnderWay);

    // Through the install action the fallback is the refresh advice.
    const int toasts = rig.shell->toastBox().generation();
    rig.shell->actions.install("a");
    EXPECT_EQ(rig.shell->toastBox().generation(), toasts + 1);
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installRetry));
    EXPECT_TRUE(rig.queue().products.isEmpty());
}

// "a" and "b" current in the protected usual folder, which the account
// cannot move out of: a folder change queues "a" to be installed again.
TEST(ShellQueue, AFolderChangeInstallsACurrentProductAgainAndOnlyOnce) {
    const struct {
        const char* name;
        bool refused;  // the installer refuses the start: the entry is dropped
    } cases[] = {{"started", false}, {"dropped", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig(false);
        rig.moves = [](const juce::String& format) {
            return std::vector<ui::FolderMove>{
                {"a", "C:\\Program Files\\Common Files\\VST3\\a.vst3", format != "vst3"}};
        };
        rig.make();
        auto session = threeProducts(0);
        session.installed = placedCopiesOf({"a", "b"}, "b-2", "2.0");
        rig.inventory->installed = session.installed;
        rig.take(session);
        ASSERT_EQ(ui::installState(rig.shell->currentSession().installed, session.products[0].installation()).state, 2);
        auto& actions = rig.shell->actions;
        ASSERT_TRUE(static_cast<bool>(actions.applyFolders));
        rig.installer->refuse = c.refused;

        actions.applyFolders("vst3");
        pump(10);
        EXPECT_TRUE(rig.installer->relocates.isEmpty()) << "nothing the account may move";
        // A press that starts nothing is left under the button as well.
        EXPECT_EQ(actions.failureOf(ui::pressed::folderMove("vst3")),
                  c.refused ? ui::text(ui::Text::installRetry) : juce::String());
        if (c.refused) {
            EXPECT_TRUE(rig.started().isEmpty());
            EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installRetry));
        } else {
            ASSERT_EQ(rig.started(), juce::StringArray{"a"});
            EXPECT_EQ(rig.installer->starts[0].options.from, "preferences-folder");
            EXPECT_TRUE(rig.queue().headUnderWay);
            EXPECT_TRUE(rig.toastText().isEmpty());
            {
                // The install the move queued fails: said on its row and
                // under the move button that queued it.
                std::lock_guard<std::mutex> lock(rig.installer->mutex);
                rig.installer->progress.succeeded = false;
                rig.installer->progress.text = ui::text(ui::Text::installerDiskFull);
            }
            rig.finishOperation();
            rig.shell->timerCallback();  // the end reaches the queue
            pump(10);
            EXPECT_EQ(actions.failureOf("a"), ui::text(ui::Text::installerDiskFull));
            EXPECT_EQ(actions.failureOf(ui::pressed::folderMove("vst3")),
                      ui::textWith(ui::Text::foldersNotMoved, {{"name", "A"}, {"why", ui::text(ui::Text::installerDiskFull)}}));
        }
        EXPECT_TRUE(rig.queue().products.isEmpty());

        // Queued any other way, a current product is refused, "a" included
        // now that its folder change has started or been dropped.
        rig.installer->refuse = false;
        rig.shell->toastBox().setVisible(false);
        actions.installAll({"a", "b"});
        pump(10);
        EXPECT_EQ(rig.started().size(), c.refused ? 0u : 1u);
        EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installRetry));
        EXPECT_TRUE(rig.queue().products.isEmpty());
    }
}

// One move press queues two reinstalls: the first fails, the second ends
// well. The first's failure stays under the button until the next press.
TEST(ShellQueue, AMoveLeavesTheFailureOfOneOfItsReinstallsUnderItsButton) {
    ShellRig rig(false);
    placeForMove(rig, {"a", "b"});
    auto& actions = rig.shell->actions;
    const auto end = [&rig](bool succeeded) {
        endInstall(rig, succeeded, succeeded ? ui::Text::installDone : ui::Text::installerDiskFull);
    };
    const juce::String key = ui::pressed::folderMove("vst3");
    actions.applyFolders("vst3");
    pump(10);
    ASSERT_EQ(rig.started(), juce::StringArray{"a"});
    end(false);
    ASSERT_EQ(rig.started(), juce::StringArray({"a", "b"}));
    const juce::String aLeft =
        ui::textWith(ui::Text::foldersNotMoved, {{"name", "A"}, {"why", ui::text(ui::Text::installerDiskFull)}});
    EXPECT_EQ(actions.failureOf(key), aLeft);
    end(true);
    EXPECT_EQ(actions.failureOf(key), aLeft) << "b's success leaves a's failure";
    EXPECT_TRUE(actions.failureOf("b").isEmpty());
    actions.applyFolders("vst3");  // the next press
    pump(10);
    EXPECT_TRUE(actions.failureOf(key).isEmpty());
}

// A move press queues a reinstall a DAW holds: the button names the copy
// that waits for the DAW, until the install tried again ends well.
TEST(ShellQueue, AReinstallADawHoldsIsNamedUnderTheMoveButtonUntilItsRetryEnds) {
    ShellRig rig(false);
    placeForMove(rig, {"a"});
    auto& actions = rig.shell->actions;
    const auto end = [&rig](bool succeeded, bool held) {
        endInstall(rig, succeeded, succeeded ? ui::Text::installDone : ui::Text::installerCloseDaw, held);
    };
    const juce::String key = ui::pressed::folderMove("vst3");
    actions.applyFolders("vst3");
    pump(10);
    ASSERT_EQ(rig.started(), juce::StringArray{"a"});
    end(false, true);
    const juce::String waits =
        ui::textWith(ui::Text::foldersNotMoved, {{"name", "A"}, {"why", ui::text(ui::Text::installerCloseDaw)}});
    EXPECT_EQ(actions.failureOf(key), waits);
    EXPECT_EQ(rig.toastText(), waits);
    {
        // The DAW closed: the same install, tried again.
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.busy = true;
        rig.installer->progress.dawRetry = false;
        rig.installer->progress.operation = "op-retried";
    }
    rig.shell->timerCallback();
    pump(10);
    end(true, false);
    EXPECT_TRUE(actions.failureOf(key).isEmpty()) << actions.failureOf(key);
}

// A copy that only a reinstall could move, in a format now unticked: the
// reinstall would place nothing, so the press says so and starts nothing.
// Both move buttons (to the chosen folder, back to the default) come here.
TEST(ShellQueue, AMoveOfAnUntickedFormatStartsNothingAndSaysWhy) {
    const struct {
        const char* name;
        bool customFolders;
    } cases[] = {{"here", true}, {"back to the default", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShellRig rig(false);
        rig.moves = [](const juce::String&) {
            return std::vector<ui::FolderMove>{{"a", "C:\\Program Files\\Common Files\\VST3\\a.vst3", false}};
        };
        rig.make();
        auto session = threeProducts(0);
        session.installed = placedCopiesOf({"a"}, "b-2", "2.0");
        rig.inventory->installed = session.installed;
        rig.take(session);
        auto& actions = rig.shell->actions;
        actions.setCustomFolders(c.customFolders);
        actions.setChoosingFormats(true);
        actions.setFormat("vst3", false);
        ASSERT_TRUE(actions.formats().choosing);

        const juce::String key = ui::pressed::folderMove("vst3");
        actions.applyFolders("vst3");
        pump(10);
        EXPECT_TRUE(rig.started().isEmpty()) << "a reinstall would not place an unticked format";
        EXPECT_TRUE(rig.installer->relocates.isEmpty());
        const juce::String unticked = ui::textWith(
            ui::Text::foldersNotMoved,
            {{"name", "A"}, {"why", ui::textWith(ui::Text::foldersWhyUnticked, {{"format", "VST3"}})}});
        EXPECT_EQ(rig.toastText(), unticked);
        EXPECT_EQ(actions.failureOf(key), unticked);
        EXPECT_TRUE(rig.queue().products.isEmpty());

        // Ticked again, the same press reinstalls it.
        actions.setFormat("vst3", true);
        actions.applyFolders("vst3");
        pump(10);
        EXPECT_EQ(rig.started(), juce::StringArray{"a"});
        EXPECT_TRUE(actions.failureOf(key).isEmpty());
    }
}

TEST(ShellQueue, TheQueueWaitsForAFreshReading) {
    const struct {
        std::int64_t age;
        bool waits;
    } cases[] = {{299999, false}, {300000, true}};
    for (const auto& c : cases) {
        ShellRig rig;
        rig.take(threeProducts(0));
        rig.advance(c.age);
        rig.shell->actions.install("a");
        EXPECT_EQ(rig.readsAsked, c.waits ? 1 : 0) << c.age;
        EXPECT_EQ(rig.started().size(), c.waits ? 0 : 1) << c.age;
        if (c.waits) {
            rig.take(threeProducts(0));  // the reading ends: the queue runs
            pump(10);
            EXPECT_EQ(rig.started(), juce::StringArray{"a"});
        }
    }
}

TEST(ShellQueue, DuringTheMigrationInstallsAreRefusedAndSwitchesStillApply) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.shell->startMigrationEngine();
    rig.engine->snapshot.state = 3;
    pump(10);
    auto& actions = rig.shell->actions;
    const auto busy = ui::text(ui::Text::migrationBusy);
    actions.install("a");
    EXPECT_EQ(rig.toastText(), busy);
    rig.shell->toastBox().setVisible(false);
    actions.installAll({"a", "b"});
    EXPECT_EQ(rig.toastText(), busy);
    rig.shell->toastBox().setVisible(false);
    actions.installBeta("a");
    EXPECT_TRUE(rig.toastText().isEmpty() || rig.toastText() == busy);
    EXPECT_FALSE(actions.supportReinstall("a"));
    EXPECT_TRUE(rig.queue().products.isEmpty());
    EXPECT_TRUE(rig.started().isEmpty());

    actions.setChoosingFormats(true);
    EXPECT_TRUE(rig.installer->formats.choosing);
    EXPECT_EQ(rig.installer->formats.ticked, (juce::StringArray{"vst3", "aax", "clap", "vst2"}));
}

TEST(ShellQueue, TheMoreActionsUninstallRemovesAnInstalledProductOnlyWhenNothingElseRuns) {
    ShellRig rig;
    auto session = threeProducts(0);
    ui::InstalledCopy copy;
    copy.productId = "a";
    copy.format = "vst3";
    copy.path = "C:\\Program Files\\Common Files\\VST3\\a.vst3";
    copy.placed = true;
    session.installed.copies.push_back(copy);
    session.installed.known = true;
    rig.inventory->installed = session.installed;
    rig.take(session);
    auto& actions = rig.shell->actions;
    ASSERT_TRUE(static_cast<bool>(actions.changeProductFormats));
    const auto busy = ui::text(ui::Text::installQueueBusy);

    actions.changeProductFormats("b");  // nothing of it is installed
    EXPECT_TRUE(rig.installer->removes.isEmpty());

    {
        std::lock_guard<std::mutex> lock(rig.installer->mutex);
        rig.installer->progress.busy = true;
    }
    actions.changeProductFormats("a");
    EXPECT_EQ(rig.toastText(), busy);
    rig.shell->toastBox().setVisible(false);
    rig.finishOperation();

    actions.installAll({"b"});
    ASSERT_FALSE(rig.queue().products.isEmpty());
    rig.finishOperation();
    actions.changeProductFormats("a");  // the queue still holds an install
    EXPECT_EQ(rig.toastText(), busy);
    EXPECT_TRUE(rig.installer->removes.isEmpty());
}

TEST(ShellQueue, TheMoreActionsUninstallStartsTheInstallersRemoval) {
    ShellRig rig;
    auto session = threeProducts(0);
    ui::InstalledCopy copy;
    copy.productId = "a";
    copy.format = "vst3";
    copy.placed = true;
    session.installed.copies.push_back(copy);
    session.installed.known = true;
    rig.inventory->installed = session.installed;
    rig.take(session);
    auto& actions = rig.shell->actions;
    actions.changeProductFormats("a");
    EXPECT_EQ(rig.installer->removes, juce::StringArray{"a"});
    EXPECT_TRUE(actions.removing("a"));
    EXPECT_FALSE(actions.idle(rig.shell->currentSession()));
}

TEST(ShellQueue, ABetaThatIsNoLongerOfferedIsToldAndDropped) {
    ShellRig rig;
    auto session = threeProducts(0);
    auto* beta = new juce::DynamicObject();
    beta->setProperty("version", "2.1-beta");
    session.products[0].product = withMember(session.products[0].product, "betaRelease", juce::var(beta));
    rig.take(session);
    rig.shell->actions.installBeta("a");
    EXPECT_EQ(rig.readsAsked, 1);  // always on a new reading

    session.products[0].product = withMember(session.products[0].product, "betaRefused", true);
    rig.take(session);
    pump(10);
    EXPECT_TRUE(rig.toastText().contains(ui::text(ui::Text::betaRefused)));
    EXPECT_TRUE(rig.started().isEmpty());
    // Said on the row pressed too, not only in the passing toast.
    EXPECT_TRUE(rig.shell->actions.failure("a").contains(ui::text(ui::Text::betaRefused)));
}

// A removal the installer refuses is left on the product's row, as a failed
// operation is, and the next removal that starts forgets it.
TEST(ShellQueue, ARefusedUninstallIsLeftOnItsRow) {
    ShellRig rig;
    auto session = threeProducts(0);
    ui::InstalledCopy copy;
    copy.productId = "a";
    copy.format = "vst3";
    copy.placed = true;
    session.installed.copies.push_back(copy);
    session.installed.known = true;
    rig.inventory->installed = session.installed;
    rig.take(session);
    auto& actions = rig.shell->actions;
    rig.installer->refuse = true;
    actions.uninstall("a");
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installRetry));
    EXPECT_EQ(actions.failure("a"), ui::text(ui::Text::installRetry));
    EXPECT_TRUE(actions.failure("b").isEmpty());
}

TEST(ShellDawWait, HoldsOfOneProductDoubleTheWaitUpToFiveMinutesForFortyEightTries) {
    ShellRig rig;
    InstallProgress held;
    held.subject = "a";
    held.dawRetry = true;
    const std::int64_t expected[] = {15000, 30000, 60000, 120000, 240000, 300000, 300000};
    for (const auto delay : expected) {
        rig.advance(1000);
        rig.shell->armDawRetry(held);
        const auto& wait = rig.shell->dawRetrySchedule();
        EXPECT_EQ(wait.delay, delay);
        EXPECT_EQ(wait.due, *rig.clock + delay);
        EXPECT_EQ(wait.kind, 0);
        EXPECT_EQ(wait.target, "a");
        EXPECT_TRUE(wait.armed);
        EXPECT_FALSE(wait.seen);
    }
    for (int hold = 8; hold <= 48; ++hold)
        rig.shell->armDawRetry(held);
    EXPECT_EQ(rig.shell->dawRetrySchedule().attempts, 47);
    EXPECT_TRUE(rig.shell->dawRetrySchedule().armed);
    rig.shell->armDawRetry(held);  // the 49th hold: no more tries
    EXPECT_FALSE(rig.shell->dawRetrySchedule().armed);

    InstallProgress done;
    done.subject = "a";
    rig.shell->armDawRetry(done);  // the product went through
    EXPECT_EQ(rig.shell->dawRetrySchedule().delay, 15000);
    EXPECT_EQ(rig.shell->dawRetrySchedule().attempts, 0);
    EXPECT_TRUE(rig.shell->dawRetrySchedule().target.isEmpty());
}

TEST(ShellDawWait, EachKindAndSubjectHasItsOwnSchedule) {
    ShellRig rig;
    InstallProgress progress;
    progress.dawRetry = true;
    progress.subject = "a";
    rig.shell->armDawRetry(progress);
    rig.shell->armDawRetry(progress);
    EXPECT_EQ(rig.shell->dawRetrySchedule().delay, 30000);

    progress.uninstalling = true;  // the same product, now removed: another kind
    rig.shell->armDawRetry(progress);
    EXPECT_EQ(rig.shell->dawRetrySchedule().kind, 1);
    EXPECT_EQ(rig.shell->dawRetrySchedule().delay, 15000);

    progress.uninstalling = false;
    progress.subject = "folders";  // no move was asked: nothing to retry
    rig.shell->armDawRetry(progress);
    EXPECT_EQ(rig.shell->dawRetrySchedule().kind, 1);
    EXPECT_EQ(rig.shell->dawRetrySchedule().target, "a");

    progress.subject = "formats";
    rig.shell->armDawRetry(progress);
    rig.shell->armDawRetry(progress);
    EXPECT_EQ(rig.shell->dawRetrySchedule().kind, 3);
    EXPECT_EQ(rig.shell->dawRetrySchedule().target, "formats");
    EXPECT_EQ(rig.shell->dawRetrySchedule().delay, 30000);
}

TEST(ShellDawWait, TheRetryStartsTheHeldProductAgainOrLetsTheScheduleGo) {
    ShellRig rig;
    rig.take(threeProducts(0));
    InstallProgress held;
    held.subject = "a";
    held.dawRetry = true;
    rig.shell->armDawRetry(held);
    rig.shell->retryAfterDaw();
    pump(10);
    ASSERT_EQ(rig.started(), juce::StringArray{"a"});
    EXPECT_EQ(rig.installer->starts[0].options.from, "daw-retry");
    EXPECT_TRUE(rig.shell->dawRetrySchedule().retrying);

    // A product the session no longer lists: nothing to retry.
    rig.finishOperation();
    held.subject = "gone";
    rig.shell->armDawRetry(held);
    rig.shell->retryAfterDaw();
    pump(10);
    EXPECT_EQ(rig.started(), juce::StringArray{"a"});
    EXPECT_FALSE(rig.shell->dawRetrySchedule().retrying);
    EXPECT_TRUE(rig.shell->dawRetrySchedule().target.isEmpty());
}

TEST(ShellDawWait, ACurrentProductIsRetriedOnlyWhenAFolderChangeStartedIt) {
    const struct {
        const char* from;
        bool retried;
    } cases[] = {{"preferences-folder", true}, {"queue", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        ShellRig rig;
        auto session = threeProducts(0);
        session.installed = placedCopiesOf({"a"}, "b-2", "2.0");
        rig.inventory->installed = session.installed;
        rig.take(session);
        InstallProgress held;
        held.subject = "a";
        held.from = c.from;
        held.dawRetry = true;
        rig.shell->armDawRetry(held);
        held.from = "daw-retry";  // held again by the retry: still the same schedule
        rig.shell->armDawRetry(held);
        rig.shell->retryAfterDaw();
        pump(10);
        EXPECT_EQ(rig.started().size(), c.retried ? 1u : 0u);
        if (c.retried)
            EXPECT_EQ(rig.installer->starts[0].options.from, "daw-retry");
        else
            EXPECT_TRUE(rig.shell->dawRetrySchedule().target.isEmpty());
    }
}

TEST(ShellQueue, WorkersGetTheLinksOfAFreshReadingOrWaitForANewOne) {
    ShellRig rig;
    rig.take(threeProducts(0));
    auto share = rig.shell->engineShare();
    share->linkWait = std::chrono::milliseconds(200);
    const juce::Component::SafePointer<ui::Shell> shell(rig.shell.get());
    const struct {
        std::int64_t age;
        bool force;
        bool asks;
    } cases[] = {{479999, false, false}, {0, true, true}, {480000, false, true}, {-1, false, true}};
    for (const auto& c : cases) {
        rig.take(threeProducts(0));
        pump(5);
        const int asked = rig.readsAsked;
        rig.advance(c.age);
        juce::var links;
        // No new reading comes: a waiting worker goes on with what the share holds.
        std::thread worker([&] { links = ui::Shell::waitForLinks(share, shell, "b", c.force, 480000); });
        pumpUntil([&] { return rig.readsAsked != asked; }, c.asks ? 3000 : 300);
        worker.join();
        EXPECT_EQ(rig.readsAsked, asked + (c.asks ? 1 : 0)) << c.age << " " << c.force;
        EXPECT_EQ(links.getProperty("productId", {}).toString(), "b") << c.age;
        rig.advance(-c.age);
    }
    // A product the catalogue lacks has no links.
    EXPECT_TRUE(ui::Shell::waitForLinks(share, shell, "x", false, 480000).isVoid());
}

TEST(ShellQueue, ACancelEndsAWorkerWaitingForLinksAtOnce) {
    ShellRig rig;
    rig.take(threeProducts(0));
    pump(5);
    rig.advance(480000);  // too old: the worker waits for a new reading (90 s at most)
    auto share = rig.shell->engineShare();
    const juce::Component::SafePointer<ui::Shell> shell(rig.shell.get());

    std::atomic<bool> cancelled{false};
    const int asked = rig.readsAsked;
    juce::var links;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        links = ui::Shell::waitForLinks(share, shell, "b", false, 480000, &cancelled);
        returned = true;
    });
    pumpUntil([&] { return rig.readsAsked != asked; }, 3000);
    pump(20);
    EXPECT_FALSE(returned) << "the reading has not come: the worker still waits";
    const auto began = std::chrono::steady_clock::now();
    cancelled = true;
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
    // It goes on with the descriptor the share holds.
    EXPECT_EQ(links.getProperty("productId", {}).toString(), "b");

    // Cancelled before it asks: no reading, the descriptor at once.
    const int before = rig.readsAsked;
    EXPECT_EQ(ui::Shell::waitForLinks(share, shell, "b", true, 480000, &cancelled).getProperty("productId", {}).toString(),
              "b");
    pump(10);
    EXPECT_EQ(rig.readsAsked, before);
}

TEST(ShellQueue, WorkWaitingForOneReadingRunsInItsOrder) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.advance(300000);
    juce::StringArray ran;
    rig.shell->afterFreshRead(false, [&ran] { ran.add("first"); }, false);
    rig.shell->afterFreshRead(false, [&ran] { ran.add("second"); }, true);
    EXPECT_EQ(rig.readsAsked, 1);  // one reading for both
    EXPECT_TRUE(ran.isEmpty());
    rig.take(threeProducts(0));
    pump(10);
    EXPECT_EQ(ran, (juce::StringArray{"first", "second"}));

    // Without a way to read again nothing waits.
    rig.shell->requestRead = nullptr;
    rig.advance(300000);
    rig.shell->afterFreshRead(true, [&ran] { ran.add("at once"); }, false);
    EXPECT_EQ(ran.size(), 3);
}

TEST(PressedTwice, WithinTheDoubleClickTime) {
    look_tests::startGui();
    const double t = nextCounterStart();
    const struct {
        const char* key;
        double at;
        bool refused;
    } presses[] = {
        {"install:a", t, false},          {"install:a", t + 399, true},  // refused, and the time moves
        {"install:a", t + 499, true},     {"install:a", t + 899, false},  // 400 after the last
        {"install:b", t + 900, false},    {"press:1:a", t + 901, false},  // other keys never block
        {"install:b", t + 800, false},    // earlier than the last press: not a double
    };
    for (const auto& p : presses)
        EXPECT_EQ(ui::pressedTwice(p.key, p.at), p.refused) << p.key << " at +" << (p.at - t);
}

// One press, three copies only a reinstall could move: one goes, one
// belongs to a product stopped after two failures of one cause, one to a
// product the catalogue no longer lists. Each copy left is said with its
// reason, and stays under the button after the other's success; nothing
// sends the user to a refresh that would change nothing.
TEST(ShellQueue, AMoveSaysEachCopyItLeavesAndWhy) {
    ShellRig rig(false);
    rig.moves = [](const juce::String&) {
        return std::vector<ui::FolderMove>{{"a", "C:\\Program Files\\Common Files\\VST3\\a.vst3", false},
                                           {"b", "C:\\Program Files\\Common Files\\VST3\\b.vst3", false},
                                           {"gone", "C:\\Program Files\\Common Files\\VST3\\gone.vst3", false}};
    };
    rig.make();
    auto session = threeProducts(0);
    session.installed = placedCopiesOf({"a", "b"}, "b-2", "2.0");
    rig.inventory->installed = session.installed;
    rig.take(session);
    auto& actions = rig.shell->actions;
    const auto run = [&rig](const char* subject, bool succeeded, const char* cause) {
        {
            std::lock_guard<std::mutex> lock(rig.installer->mutex);
            rig.installer->progress = InstallProgress{};
            rig.installer->progress.subject = subject;
            rig.installer->progress.busy = true;
            rig.installer->progress.operation = "op-" + juce::String(juce::Random::getSystemRandom().nextInt());
        }
        rig.shell->timerCallback();
        {
            std::lock_guard<std::mutex> lock(rig.installer->mutex);
            rig.installer->progress.busy = false;
            rig.installer->progress.succeeded = succeeded;
            rig.installer->progress.text = ui::text(succeeded ? ui::Text::installDone : ui::Text::installerDiskFull);
            rig.installer->progress.detail = cause;
        }
        rig.shell->timerCallback();
        pump(10);
    };
    run("b", false, "disk-full C:\\");
    run("b", false, "disk-full C:\\");
    ASSERT_EQ(rig.shell->failureCounts().at("b").count, 2);
    rig.shell->toastBox().setVisible(false);

    const juce::String key = ui::pressed::folderMove("vst3");
    const juce::String left =
        ui::textWith(ui::Text::foldersNotMoved, {{"name", "B"}, {"why", ui::text(ui::Text::foldersWhyBlocked)}}) + " " +
        ui::textWith(ui::Text::foldersNotMoved, {{"name", "gone"}, {"why", ui::text(ui::Text::foldersWhyNotListed)}});
    const auto before = rig.started().size();
    actions.applyFolders("vst3");
    pump(10);
    ASSERT_EQ(rig.started().size(), before + 1);
    EXPECT_EQ(rig.started()[before], "a");
    EXPECT_EQ(rig.toastText(), left);
    EXPECT_EQ(actions.failureOf(key), left);
    run("a", true, "");
    EXPECT_EQ(actions.failureOf(key), left) << "a's move leaves the others' words";
    EXPECT_NE(rig.toastText(), ui::text(ui::Text::installRetry));
    EXPECT_TRUE(rig.queue().products.isEmpty());
}

}  // namespace
}  // namespace shell_testing
