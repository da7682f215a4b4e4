// The chrome: navigation links from the layout, the creator's switches, the
// search field and buttons, the refresh button's spinner, the layout of the
// top bar and the bell panel.
#include "tests/app/shell/shell_rig.h"

#include "app/actions/page_metrics.h"
#include "app/look/page_layout.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"

namespace shell_testing {
namespace {

// Searches the shell's direct children only. The result is null both when no child has the id and
// when the child is not a Clickable, and the callers below use it unchecked, so a wrong id ends
// the test in a crash rather than a failed expectation.
ui::Clickable* control(ui::Shell& shell, const juce::String& id) {
    return dynamic_cast<ui::Clickable*>(shell.findChildWithID(id));
}

// The layout in force for one test; the defaults come back after.
class LayoutFor {
public:
    // Starts from the default configuration and replaces the navigation alone, so the rest of the
    // layout stays as usual. The layout is shared by the whole process, not held by one shell.
    explicit LayoutFor(std::vector<layout::NavEntry> nav) {
        auto config = appearance::defaultLayoutConfig();
        config.nav = std::move(nav);
        appearance::installLayout(config);
    }
    // Runs on an early return from a failed ASSERT too, so a failing test does not pass its layout
    // on to the next.
    ~LayoutFor() { appearance::installLayout(appearance::defaultLayoutConfig()); }
};

TEST(ShellChrome, NavigationFollowsTheLayoutWithHomeAlwaysFirst) {
    ShellRig rig;
    LayoutFor layout({{"plugins", {}, {}, {}, false},
                      {"link", {}, "Blog", "https://blog.example.test", false},
                      {"link", {}, "Shop", "https://shop.example.test", true}});
    // The rig built its shell before the layout was installed, so the shell has to be told before
    // its links can be read.
    rig.shell->appearanceChanged();
    const auto& links = rig.shell->navigation();
    // Home is added to the three entries given: 0 is home, 1 plugins, 2 Blog, 3 Shop. An ASSERT,
    // since the lines below index up to 3.
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].button->getComponentID(), "nexory-nav-home");
    EXPECT_EQ(links[0].button->getName(), ui::text(ui::Text::navHome));
    EXPECT_EQ(links[2].button->getComponentID(), "nexory-nav-link");
    EXPECT_EQ(links[3].button->getComponentID(), "nexory-nav-link");
    EXPECT_EQ(links[3].button->getName(), "Shop");

    links[3].button->onClick();
    // Comparing the whole array shows that one press opened one address and nothing else.
    EXPECT_EQ(rig.help->opened, juce::StringArray{"https://shop.example.test"});
    links[1].button->onClick();
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::plugins);
}

TEST(ShellChrome, CreatorSwitchesShowForTheirAccountsOnly) {
    ShellRig rig;
    auto session = threeProducts(0);
    rig.take(session);
    EXPECT_FALSE(control(*rig.shell, "nexory-public-account")->isVisible());
    EXPECT_EQ(ui::chromeTop, 44);
    EXPECT_EQ(rig.shell->currentScreen()->getParentComponent()->getParentComponent()->getY(), 44);

    session.mayPreviewPreparations = true;
    session.hasAppearanceDraft = true;
    rig.take(session);
    auto* publicView = control(*rig.shell, "nexory-public-account");
    EXPECT_TRUE(publicView->isVisible());
    EXPECT_EQ(publicView->getName(), ui::text(ui::Text::adminPublicTitle));
    EXPECT_EQ(ui::chromeTop, 82);  // the admin bar's 38 count for the pages' own panels
    // The admin bar lies along the bottom: the three switches from the right.
    EXPECT_EQ(publicView->getBottom(), 800);
    EXPECT_EQ(publicView->getHeight(), 38);
    EXPECT_EQ(publicView->getRight(), 1280 - 26);
}

TEST(ShellChrome, TurningUnreleasedOffLeavesAProductThatIsNoLongerShown) {
    ShellRig rig;
    auto session = threeProducts(0);
    session.mayPreviewPreparations = true;
    // Changes the product's shared object in place, so it has to come before the session is handed
    // to the rig. Unreleased and outside the library, this product depends on the switch to be
    // shown.
    session.products[0].product.getDynamicObject()->setProperty("isPreparation", true);
    session.products[0].inLibrary = false;
    rig.take(session);
    ui::Clickable* unreleased = nullptr;
    // No id is used for this switch: it is found by its name in the language in force.
    for (auto* child : rig.shell->getChildren())
        if (auto* c = dynamic_cast<ui::Clickable*>(child); c != nullptr && c->getName() == ui::text(ui::Text::adminPreparationTitle))
            unreleased = c;
    ASSERT_NE(unreleased, nullptr);
    // The state is set silently and the handler then called by hand, as a click would leave
    // things, so the handler runs once and sees the new state.
    unreleased->setToggleState(true, juce::dontSendNotification);
    unreleased->onClick();
    EXPECT_TRUE(rig.shell->currentSession().showPreparations);
    rig.shell->show(ui::Page::product, "a");
    unreleased->setToggleState(false, juce::dontSendNotification);
    unreleased->onClick();
    // The page of product "a" was open when the switch went off, so the shell has to leave it for
    // home.
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::home);
}

TEST(ShellChrome, SearchTooltipAndThePageTheQueryGoesTo) {
    ShellRig rig;
    ui::Clickable* button = nullptr;
    for (auto* child : rig.shell->getChildren())
        if (auto* c = dynamic_cast<ui::Clickable*>(child); c != nullptr && c->getName() == ui::text(ui::Text::searchTitle))
            button = c;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTooltip(), ui::text(ui::Text::searchTitle) + "  Ctrl K");
    // A process-wide option: the shell picks it up in appearanceChanged(), and it is put back
    // below for the tests that follow.
    appearance::options().searchShowShortcut = false;
    rig.shell->appearanceChanged();
    // Looked up afresh, because the earlier pointer may not outlive the appearance change.
    for (auto* child : rig.shell->getChildren())
        if (auto* c = dynamic_cast<ui::Clickable*>(child); c != nullptr && c->getName() == ui::text(ui::Text::searchTitle))
            EXPECT_EQ(c->getTooltip(), ui::text(ui::Text::searchTitle));
    appearance::options().searchShowShortcut = true;

    const struct {
        // Creators and software keep the search on their own page; library and home hand it over
        // to plugins.
        ui::Page from, to;
    } cases[] = {{ui::Page::creators, ui::Page::creators}, {ui::Page::software, ui::Page::software},
                 {ui::Page::library, ui::Page::plugins}, {ui::Page::home, ui::Page::plugins}};
    int round = 0;
    for (const auto& c : cases) {
        rig.shell->show(c.from, {});
        // A different query each round, "pulse 1" to "pulse 4", so that one left from the round
        // before cannot satisfy the check. The spaces added around it must be gone from the
        // session.
        const juce::String query = "pulse " + juce::String(++round);
        rig.shell->searchField().setText("  " + query + " ", true);
        pump(5);
        EXPECT_EQ(rig.shell->currentPage(), c.to);
        EXPECT_EQ(rig.shell->currentSession().search, query);
    }
}

TEST(ShellChrome, TheAccountButtonWaitsWhileTheMigrationRuns) {
    ShellRig rig;
    rig.engine->snapshot.state = 3;
    rig.take(threeProducts(0));
    pump(10);
    // Staying on home proves something only if the migration is really wanted by now.
    ASSERT_TRUE(rig.shell->migrationWanted());
    ui::Clickable* account = nullptr;
    for (auto* child : rig.shell->getChildren())
        if (auto* c = dynamic_cast<ui::Clickable*>(child); c != nullptr && c->getName() == ui::text(ui::Text::navAccount))
            account = c;
    ASSERT_NE(account, nullptr);
    // Calling the handler directly skips any disabled state of the button, so the handler itself
    // has to hold the page.
    account->onClick();
    EXPECT_EQ(rig.shell->currentPage(), ui::Page::home);
}

TEST(ShellChrome, TopBarMarginsAndWindowButtons) {
    ShellRig rig;
    const struct {
        int width;
        int side;
    } widths[] = {{500, 12}, {1280, 26}, {3000, 48}};
    ui::Clickable* account = nullptr;
    for (auto* child : rig.shell->getChildren())
        if (auto* c = dynamic_cast<ui::Clickable*>(child); c != nullptr && c->getName() == ui::text(ui::Text::navAccount))
            account = c;
    ASSERT_NE(account, nullptr);
    for (const auto& w : widths) {
        rig.shell->setSize(w.width, 800);
        // The margin grows with the width: at 500 the button ends at 488, at 3000 it ends at 2952.
        EXPECT_EQ(account->getRight(), w.width - w.side) << w.width;
    }
    rig.shell->setSize(1280, 800);
    EXPECT_EQ(rig.shell->chromeHitTest({1270, 10}), -1);  // the system's frame: none of its own
    rig.shell->setWindowCallback({[] {}, [] {}, [] {}, [] { return false; }});
    // With window callbacks the shell draws its own buttons, and the account button moves left by
    // 138, three buttons of 46, to end at 1116.
    EXPECT_EQ(account->getRight(), 1280 - 26 - 138);
    EXPECT_EQ(rig.shell->windowButtonBounds(2), juce::Rectangle<int>(1280 - 46, 0, 46, 30));
    // Button 2 is the rightmost and spans x 1234 to 1280, so the point that hit nothing before now
    // falls on it.
    EXPECT_EQ(rig.shell->chromeHitTest({1270, 10}), 2);
}

TEST(ShellChrome, TheRefreshSpinsForTheReadingAndSaysItOnce) {
    ShellRig rig;
    rig.take(threeProducts(0));
    auto* refresh = rig.shell->refreshControl();
    // Toasts are counted from here, so any shown earlier do not matter.
    const int toasts = rig.shell->toastBox().generation();
    const auto checking = [&] { return refresh->spokenValue() == ui::text(ui::Text::commonChecking); };

    rig.shell->actions.sync();
    EXPECT_EQ(rig.refreshes, 1);
    EXPECT_FALSE(refresh->isEnabled());
    rig.shell->actions.sync();  // a second press within 5 s does nothing
    EXPECT_EQ(rig.refreshes, 1);
    EXPECT_TRUE(checking());

    // The rig's counter moves the time the shell reads, while pump() lets its timers run and
    // notice. Both are needed: 1499 ms still spins, one more ends it.
    rig.counter.advance(1499);  // no reading seen: 1500 ms
    pump(40);
    EXPECT_TRUE(checking());
    rig.counter.advance(1);
    pump(40);
    EXPECT_FALSE(checking());
    EXPECT_EQ(rig.toastText(), ui::text(ui::Text::commonRefreshDone));
    EXPECT_EQ(rig.shell->toastBox().generation(), toasts + 1);
    rig.counter.advance(1200);
    pump(40);
    // Another 1200 ms brings no second toast for the same refresh.
    EXPECT_EQ(rig.shell->toastBox().generation(), toasts + 1);

    rig.counter.advance(5000);
    pump(300);  // the 250 ms tick lets the button go again
    EXPECT_TRUE(refresh->isEnabled());
}

TEST(BellPanelLayout, EmptyAndFullPanels) {
    ShellRig rig;
    auto& bell = rig.shell->bellPanel();
    bell.setSize(560, 100);
    bell.set({});
    EXPECT_EQ(bell.getHeight(), 220);
    EXPECT_TRUE(bell.emptyText().isVisible());
    EXPECT_FALSE(bell.moreText().isVisible());
    // In a width of 560 the panel is 480 wide after 40 on each side, which puts the close button
    // at x 469, y 29.
    EXPECT_EQ(bell.close().getBounds(), juce::Rectangle<int>(40 + 480 - 51, 16 + 13, 34, 34));

    std::vector<ui::Notice> seven;
    for (int i = 0; i < 7; ++i) {
        ui::Notice n;
        n.kind = ui::Notice::pluginsMoved;
        n.title = "Title " + juce::String(i);
        // The first notice has no detail, to check how its spoken title is put together.
        n.detail = i == 0 ? juce::String() : "Detail";
        n.action = "Got it";
        seven.push_back(n);
    }
    bell.set(seven);
    EXPECT_EQ(bell.rowCount(), 5);
    EXPECT_TRUE(bell.moreText().isVisible());
    // Five rows of 68 make 340, and the fixed parts bring the height to 528. The two notices left
    // over are only counted in the "more" text.
    EXPECT_EQ(bell.getHeight(), 5 * 68 + 30 + 70 + 88);
    EXPECT_EQ(bell.rowTexts()[0]->getBounds().getY(), 16 + 60);
    EXPECT_EQ(bell.rowTexts()[1]->getBounds().getY(), 16 + 60 + 68);

    // (Handlers are made here: without a window the framework hands none out.)
    EXPECT_EQ(bell.rowTexts()[0]->createAccessibilityHandler()->getTitle(), "Title 0");  // no trailing ". "
    EXPECT_EQ(bell.rowTexts()[1]->createAccessibilityHandler()->getTitle(), "Title 1. Detail");
    auto more = bell.moreText().createAccessibilityHandler();
    appearance::currentLanguage = appearance::Language::english;
    // The same handler answers in both languages, so its title has to be worked out when asked
    // for, not when the handler is made.
    EXPECT_EQ(more->getTitle(), "+ 2 more");
    appearance::currentLanguage = appearance::Language::french;
    EXPECT_EQ(more->getTitle(), "+ 2 avis de plus");

    bell.setVisible(true);
    bell.close().onClick();
    EXPECT_FALSE(bell.isVisible());
}

}  // namespace
}  // namespace shell_testing
