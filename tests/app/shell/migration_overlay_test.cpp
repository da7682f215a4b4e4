// The shell's side of the migration screen: when it shows, the paths that
// set it aside and bring it back, and the migration actions of the pages.
#include "tests/app/shell/shell_rig.h"

#include "app/look/text_lookup.h"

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

TEST(MigrationOverlay, NothingPendingOnceTheMigrationIsDone) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.engine->snapshot.state = 6;
    rig.shell->migrationTickSoon();
    pump(10);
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

}  // namespace
}  // namespace shell_testing
