// Building and destroying the shell over its workers, in every state that
// leaves a thread waiting on it.
#include "tests/app/shell/shell_rig.h"

#include "app/actions/support_ui.h"
#include "app/look/text_lookup.h"
#include "app/actions/open_link.h"

namespace shell_testing {
namespace {

TEST(ShellLifecycle, BuildsItsWorkersAndShowsHome) {
    ShellRig rig;
    auto& shell = *rig.shell;
    ASSERT_EQ(rig.pages->built.size(), 1u);
    EXPECT_EQ(rig.pages->built[0].first, ui::Page::home);
    EXPECT_EQ(shell.currentPage(), ui::Page::home);
    EXPECT_EQ(rig.inventory->passes, 1);  // one leftovers pass at construction
    ASSERT_TRUE(shell.actions.help != nullptr);
    EXPECT_EQ(rig.installer->filesOrigin, "https://files.example.test");
    EXPECT_TRUE(rig.installer->links != nullptr);
    EXPECT_TRUE(shell.actions.openMenu != nullptr);
    EXPECT_TRUE(shell.actions.support != nullptr);
    // Nothing of the settings hooks was filled: their actions stay empty.
    EXPECT_FALSE(shell.actions.loginItemOn);
    EXPECT_FALSE(shell.actions.setUpdateReports);
    EXPECT_TRUE(shell.actions.install);

    // A diagnostic still running when the shell goes is stopped, and the help
    // state tells no listener that is gone.
    const auto help = shell.actions.help;
    rig.help->holdRuns = true;
    help->startAllPlugins();
    ASSERT_TRUE(help->diagnosticRunning());
    rig.shell.reset();
    rig.help->holdRuns = false;
    EXPECT_FALSE(help->diagnosticRunning());
    help->tell(true);
    EXPECT_TRUE(rig.installer->destroyed);
    EXPECT_FALSE(ui::openLinkHook());  // no link goes to a shell that is gone
}

TEST(ShellLifecycle, DestroyingReleasesAnInstallWaitingForItsLinks) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.installer->fetchLinks = true;
    rig.shell->actions.install("a");
    pump(20);
    ASSERT_EQ(rig.started(), juce::StringArray{"a"});
    // The installer's thread now waits for a fresh reading that never comes.
    EXPECT_FALSE(rig.installer->linksReturned);
    EXPECT_EQ(rig.queue().products, juce::StringArray{"a"});
    EXPECT_TRUE(rig.queue().headUnderWay);

    const auto began = juce::Time::getMillisecondCounter();
    rig.shell.reset();  // joins the installer, which must not wait out its 90 s
    EXPECT_TRUE(rig.installer->linksReturned);
    EXPECT_LT(juce::Time::getMillisecondCounter() - began, 2000u);
}

TEST(ShellLifecycle, LinksOfAFreshReadingComeAtOnce) {
    ShellRig rig;
    rig.take(threeProducts(0));
    auto share = rig.shell->engineShare();
    const auto links = ui::Shell::waitForLinks(share, rig.shell.get(), "b", false, 480000);
    EXPECT_EQ(links.getProperty("productId", {}).toString(), "b");
    EXPECT_EQ(rig.readsAsked, 0);

    // Too old for the installer: a new reading is asked and the wait ends when
    // the descriptors are handed over again.
    rig.advance(480000);
    std::thread waiter([share, shell = juce::Component::SafePointer<ui::Shell>(rig.shell.get())] {
        ui::Shell::waitForLinks(share, shell, "b", false, 480000);
    });
    pump(50);
    EXPECT_EQ(rig.readsAsked, 1);
    rig.take(threeProducts(0));
    waiter.join();
}

TEST(ShellLifecycle, DestroyingDuringAQueuedInstallLeavesNothingBehind) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.shell->actions.installAll({"a", "b", "c"});
    pump(10);
    EXPECT_EQ(rig.started(), juce::StringArray{"a"});
    EXPECT_EQ(rig.queue().products.size(), 3);
    rig.shell.reset();
    EXPECT_TRUE(rig.engine->destroyed);
    EXPECT_TRUE(rig.installer->destroyed);
}

TEST(ShellLifecycle, ThePreviewActsForNothingAndGoesWithItsShell) {
    ShellRig rig;
    auto session = threeProducts(0);
    session.mayPreviewPreparations = true;
    rig.take(session);
    auto* toggle = dynamic_cast<ui::Clickable*>(rig.shell->findChildWithID("nexory-public-account"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isVisible());
    toggle->triggerClick();
    pump(20);
    auto* preview = rig.shell->openPublicView();
    ASSERT_NE(preview, nullptr);
    EXPECT_FALSE(rig.shell->isVisible());
    EXPECT_TRUE(preview->currentSession().publicView);

    preview->actions.install("a");
    EXPECT_EQ(preview->toastBox().message(), ui::text(ui::Text::adminBlocked));
    EXPECT_TRUE(rig.started().isEmpty());
    EXPECT_TRUE(rig.queue().products.isEmpty());
    EXPECT_FALSE(preview->actions.installAll);
    EXPECT_FALSE(preview->actions.setLanguage);

    auto* back = dynamic_cast<ui::Clickable*>(preview->findChildWithID("nexory-public-account"));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->isVisible());
    EXPECT_TRUE(back->getToggleState());
    EXPECT_EQ(back->getName(), ui::text(ui::Text::adminReturn));

    rig.shell.reset();  // the preview goes first
}

TEST(ShellLifecycle, ThePreviewDoesNotOpenWhileWorkIsUnderWay) {
    ShellRig rig;
    auto session = threeProducts(0);
    session.mayPreviewPreparations = true;
    rig.take(session);
    rig.shell->actions.install("a");
    pump(10);
    auto* toggle = dynamic_cast<ui::Clickable*>(rig.shell->findChildWithID("nexory-public-account"));
    toggle->triggerClick();
    pump(20);
    EXPECT_EQ(rig.shell->openPublicView(), nullptr);
    EXPECT_FALSE(toggle->getToggleState());
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::adminUnavailable));
}

TEST(ShellLifecycle, PostedCallsFindTheShellGone) {
    ShellRig rig;
    auto show = rig.shell->actions.show;
    auto refresh = rig.shell->actions.refresh;
    show(ui::Page::library, {});
    refresh();
    rig.shell.reset();
    pump(20);  // nothing runs against the destroyed shell
    EXPECT_EQ(rig.pages->built.size(), 1u);
}

}  // namespace
}  // namespace shell_testing
