// The shell's side of the migration screen: when it shows, the paths that
// set it aside and bring it back, and the migration actions of the pages.
#include "tests/app/shell/shell_rig.h"

#include "app/look/text_lookup.h"
#include "app/shell/help_notice.h"

namespace shell_testing {
namespace {

TEST(MigrationOverlay, RestoreWithoutAnEngineIsRefusedUnrecorded) {
    ShellRig rig;  // no account yet: no engine
    Gestures gestures;
    EXPECT_EQ(rig.shell->actions.restore("a", migration::RestoreReason::sound),
              migration::RestoreResult::refused);
    EXPECT_TRUE(gestures.written.empty());

    rig.take(threeProducts(0));
    rig.engine->restoreAnswer = migration::RestoreResult::busy;
    EXPECT_EQ(rig.shell->actions.restore("a", migration::RestoreReason::crash),
              migration::RestoreResult::busy);
    ASSERT_EQ(gestures.written.size(), 1u);
    EXPECT_EQ(gestures.written[0].kind, "restore");
    EXPECT_EQ(gestures.written[0].result, "busy");
    EXPECT_EQ(gestures.written[0].detail, "reason 1");
}

TEST(MigrationOverlay, HelpSetsTheScreenAsideAndTheBackLinkReturnsToIt) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.engine->snapshot.state = 2;
    rig.engine->snapshot.items.push_back({"former-a", "a"});
    rig.shell->migrationTickSoon();
    pump(10);
    auto* view = rig.shell->migrationScreen();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->getBounds(), juce::Rectangle<int>(0, 44, 1280, 800 - 44));  // full screen under the top bar
    EXPECT_FALSE(rig.shell->findChildWithID("nexory-settings")->isVisible());

    auto* help = dynamic_cast<ui::Clickable*>(rig.shell->findChildWithID("nexory-nav-help"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());  // the one link left while the screen is up
    help->onClick();
    EXPECT_FALSE(view->isVisible());
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::help);
    EXPECT_TRUE(rig.shell->migrationSetAside());

    // The pages' reminder brings it back, asynchronously.
    EXPECT_TRUE(rig.shell->actions.migrationPending());
    EXPECT_FALSE(view->isVisible());
    pump(10);
    EXPECT_TRUE(view->isVisible());
}

// The engine's first look ending with nothing found changes nothing Home
// shows: the page stays as the session built it and no notices go out. A
// former edition put back is a change Home shows: it is built again.
TEST(MigrationOverlay, OnlyATickChangingWhatHomeShowsBuildsHomeAgain) {
    ShellRig rig;
    int noticeRounds = 0;
    rig.shell->noticesChanged = [&](const std::vector<ui::Notice>&) { ++noticeRounds; };
    rig.engine->snapshot.state = 1;  // nothing found
    rig.engine->snapshot.revision = 1;
    auto session = threeProducts(*rig.clock);
    rig.shell->applySession(std::move(session));
    ASSERT_EQ(rig.shell->currentPage(), ui::Page::home);
    const auto builds = rig.pages->built.size();
    const int rounds = noticeRounds;
    pump(20);
    EXPECT_EQ(rig.shell->currentSession().migration.state, 1);
    EXPECT_EQ(rig.pages->built.size(), builds);
    EXPECT_EQ(noticeRounds, rounds);

    migration::Snapshot::Restored back;
    back.identity = "former-a";
    back.productId = "a";
    back.retry = true;
    rig.engine->snapshot.restored.push_back(back);
    ++rig.engine->snapshot.revision;
    rig.shell->migrationTickSoon();
    pump(20);
    ASSERT_EQ(rig.pages->built.size(), builds + 1);
    EXPECT_EQ(rig.pages->built.back().first, ui::Page::home);
    EXPECT_GT(noticeRounds, rounds);
}

TEST(MigrationOverlay, NothingPendingOnceTheMigrationIsDone) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.migrationState(6);
    EXPECT_FALSE(rig.shell->actions.migrationPending());
    EXPECT_FALSE(rig.shell->migrationSetAside());
}

TEST(MigrationOverlay, AStartTheEngineRefusesIsToldAndRecorded) {
    ShellRig rig;
    rig.take(threeProducts(0));
    pump(10);
    Gestures gestures;
    rig.view->calls.start(true);
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installRetry));
    ASSERT_FALSE(gestures.written.empty());
    EXPECT_EQ(gestures.written[0].result, "not-started");
    EXPECT_EQ(gestures.written[0].detail, "betas asked too");
    EXPECT_TRUE(rig.engine->calls.contains("start betas"));
}

TEST(MigrationOverlay, ClosingByTheCrossPutsItOffUntilResumed) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.engine->snapshot.state = 2;
    rig.engine->snapshot.items = {{"x", "a"}, {"y", "b"}, {"z", "c"}};
    rig.shell->migrationTickSoon();
    pump(10);
    Gestures gestures;
    rig.view->cross();
    EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
    ASSERT_EQ(gestures.written.size(), 1u);
    EXPECT_EQ(gestures.written[0].detail,
              "Harbelle Nexory: migration screen closed by its cross (full screen, 3 product(s) ready); nothing "
              "changed, back at the next launch");
    EXPECT_TRUE(rig.shell->currentSession().migrationPutOff);

    rig.shell->actions.resumeMigration();
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
    EXPECT_FALSE(rig.shell->currentSession().migrationPutOff);
    rig.shell->actions.resumeMigration();  // not left any more: nothing
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
}

TEST(MigrationOverlay, UnknownCopiesAreAskedAboutAndAnswered) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.engine->snapshot.state = 2;
    rig.engine->snapshot.unknown.push_back({"Pulse", "vst3", "C:\\VST3", "", false});
    rig.shell->migrationTickSoon();
    pump(10);
    auto* card = rig.shell->openQuestionCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->bodyText().contains("C:\\VST3"));
    EXPECT_TRUE(card->bodyText().contains("Pulse"));  // the product's name stands for the empty file name
    card->choose(true);
    pump(10);
    EXPECT_TRUE(rig.engine->calls.contains("retry yes"));
}

// The help tips start the migration with the user's last betas choice; a
// started migration brings its screen over the help page.
TEST(MigrationOverlay, TheTipsStartTheMigrationWithTheLastBetasChoice) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.engine->snapshot.items.push_back({"sonwick-beta", "Sonwick"});
    rig.engine->snapshot.items.back().beta = true;
    rig.migrationState(2);
    EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());  // former betas alone: no screen by itself

    ASSERT_TRUE(rig.shell->actions.startMigration);
    EXPECT_FALSE(rig.shell->actions.startMigration());  // the engine refuses
    EXPECT_TRUE(rig.engine->calls.contains("start"));
    rig.view->calls.start(true);  // the box ticked, pressed on the screen
    rig.engine->calls.clear();
    rig.engine->startAnswer = true;
    rig.shell->show(ui::Page::help, {});
    EXPECT_TRUE(rig.shell->actions.startMigration());
    EXPECT_EQ(rig.engine->calls, juce::StringArray{"start betas"});
    rig.engine->snapshot.state = 5;
    ++rig.engine->snapshot.revision;
    pump(10);  // the tick the start asked for
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
    EXPECT_FALSE(rig.shell->migrationSetAside());
}

// A start the engine refuses is left under the screen's start button (the
// toast still says it) until a start that starts.
TEST(MigrationOverlay, ARefusedStartIsLeftUnderTheStartButton) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.migrationState(2);
    ASSERT_TRUE(rig.view->calls.startFailure);
    EXPECT_TRUE(rig.view->calls.startFailure().isEmpty());
    rig.view->calls.start(false);
    EXPECT_EQ(rig.view->calls.startFailure(), ui::text(ui::Text::installRetry));
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::installRetry));
    rig.engine->startAnswer = true;
    rig.view->calls.start(false);
    EXPECT_TRUE(rig.view->calls.startFailure().isEmpty());
}

// "Back to the migration" brings back a screen the user went from to Help,
// one its cross closed, and one of former betas alone.
TEST(MigrationOverlay, ShowingTheMigrationBringsBackAScreenSetAside) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.migrationState(7);
    rig.view->calls.help();  // "I need help"
    EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
    EXPECT_TRUE(rig.shell->migrationSetAside());
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::help);
    rig.shell->actions.resumeMigration();
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
    EXPECT_FALSE(rig.shell->migrationSetAside());

    rig.engine->snapshot.items = {{"sonwick-beta", "Sonwick"}};
    rig.engine->snapshot.items[0].beta = true;
    rig.migrationState(2);
    EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
    rig.shell->actions.resumeMigration();
    EXPECT_TRUE(rig.shell->migrationScreen()->isVisible());
}

// A dismissed screen stays away while found or failed, and comes back once
// the migration waits for a DAW, runs, or failed without putting back.
TEST(MigrationOverlay, ADismissalEndsWithAWaitARunOrAFailureNotPutBack) {
    for (const int state : {3, 5, 8}) {
        ShellRig rig;
        rig.take(threeProducts(0));
        rig.engine->snapshot.items = {{"sonwick", "Sonwick"}};
        rig.migrationState(2);
        rig.view->cross();
        EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
        rig.migrationState(7);
        EXPECT_FALSE(rig.shell->migrationScreen()->isVisible()) << "failed, after the cross";
        rig.migrationState(state);
        EXPECT_TRUE(rig.shell->migrationScreen()->isVisible()) << state;
        EXPECT_FALSE(rig.shell->currentSession().migrationPutOff) << state;
    }
}

// Help opened from the migration screen: nothing covers the page, so a link
// that did not open is told there, with its address to copy.
TEST(MigrationOverlay, TheHelpNoticeShowsOnHelpOpenedFromTheScreen) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.migrationState(7);
    auto* strip = dynamic_cast<ui::HelpNotice*>(rig.shell->helpNoticeStrip());
    ASSERT_NE(strip, nullptr);
    rig.help->opens = false;
    EXPECT_FALSE(rig.helpState().open("https://store.example.test/nexory", "nexory"));
    rig.shell->resized();
    EXPECT_FALSE(strip->isVisible());  // the screen covers the page

    rig.view->calls.help();  // "I need help": Help, the screen set aside
    ASSERT_EQ(rig.shell->currentPage(), ui::Page::help);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->copyButton().isVisible());
    EXPECT_EQ(strip->message(), ui::text(ui::Text::helpLinkFailed));

    rig.shell->actions.resumeMigration();
    EXPECT_FALSE(strip->isVisible());
}

}  // namespace
}  // namespace shell_testing
