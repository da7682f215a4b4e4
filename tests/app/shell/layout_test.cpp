// The shell's layout numbers on an offscreen shell: the window's own
// buttons at a display scale, the navigation presets, the search field, the
// page area under the notice strip and the migration link, the bell's rows,
// the links lined up with the home title; the window buttons' clicks and
// the keyboard held inside the migration card.
#include "tests/app/shell/shell_rig.h"

#include <cmath>

#include "app/look/fonts.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"

namespace shell_testing {
namespace {

juce::Viewport& pageViewport(ui::Shell& shell) {
    return *dynamic_cast<juce::Viewport*>(shell.currentScreen()->getParentComponent()->getParentComponent());
}

ui::Clickable& control(ui::Shell& shell, const juce::String& name) {
    for (auto* child : shell.getChildren())
        if (auto* c = dynamic_cast<ui::Clickable*>(child); c != nullptr && c->getName() == name)
            return *c;
    throw std::runtime_error(("no control " + name).toStdString());
}

TEST(ShellLayout, WindowButtonsAreFortySixPhysicalPixelsWide) {
    ShellRig rig;
    rig.shell->setWindowCallback({[] {}, [] {}, [] {}, [] { return false; }});
    auto& account = control(*rig.shell, ui::text(ui::Text::navAccount));
    const struct {
        float zoom;
        int total, width, height;
    } cases[] = {{1.25f, 111, 37, 24}, {1.0002f, 138, 46, 30}, {2.0f, 69, 23, 15}};
    for (const auto& c : cases) {
        rig.shell->setZoom(c.zoom);
        EXPECT_EQ(account.getRight(), 1280 - 26 - c.total) << c.zoom;
        EXPECT_EQ(rig.shell->windowButtonBounds(2), juce::Rectangle<int>(1280 - c.width, 0, c.width, c.height)) << c.zoom;
        EXPECT_EQ(rig.shell->windowButtonBounds(0).getX(), 1280 - 3 * c.width) << c.zoom;
    }
}

TEST(ShellLayout, NarrowWindowsTakeTheSmallerNavigationPresets) {
    ShellRig rig;
    rig.take(threeProducts(0));
    const auto& links = rig.shell->navigation();
    ASSERT_FALSE(links.empty());
    const auto labelWidth = [&](float size) {
        return ui::textWidth(ui::proseFont(3, size), links.front().button->getName());
    };

    // Wide: the roomiest metrics (padding 17) fit before any preset is tried.
    rig.shell->setSize(1600, 800);
    EXPECT_FLOAT_EQ(rig.shell->navigationFontSize(), 16.0f);
    const int wideBrand = rig.shell->brandWidth();
    EXPECT_EQ(links.front().button->getWidth(), static_cast<int>(std::ceil(labelWidth(16.0f) + 34.0f)));

    // Nothing fits at 400: the last preset stays (no brand words, padding 5).
    rig.shell->setSize(400, 800);
    EXPECT_FLOAT_EQ(rig.shell->navigationFontSize(), 14.0f);
    EXPECT_LT(rig.shell->brandWidth(), wideBrand);
    EXPECT_EQ(links.front().button->getWidth(), static_cast<int>(std::ceil(labelWidth(14.0f) + 10.0f)));
    for (std::size_t i = 1; i < links.size(); ++i)
        EXPECT_EQ(links[i].button->getX(), links[i - 1].button->getRight() + 2);
}

TEST(ShellLayout, TheSearchFieldKeepsItsBoundsAndItsPlaceholderFits) {
    ShellRig rig;
    rig.take(threeProducts(0));
    rig.shell->show(ui::Page::library, {});
    rig.shell->openSearch();
    auto& field = rig.shell->searchField();
    auto* refresh = rig.shell->refreshControl();
    const auto fits = [](ui::Text placeholder, int width) {
        return static_cast<float>(width) >= ui::textWidth(ui::proseFont(0, 13.0f), ui::text(placeholder)) + 51.0f;
    };
    const struct {
        int width;
        int fieldWidth;  // 0: between the limits
    } cases[] = {{3000, 300}, {1280, 0}, {900, 0}, {420, 75}};
    for (const auto& c : cases) {
        rig.shell->setSize(c.width, 800);
        ASSERT_TRUE(field.isVisible()) << c.width;
        if (c.fieldWidth != 0)
            EXPECT_EQ(field.getWidth(), c.fieldWidth) << c.width;
        EXPECT_GE(field.getWidth(), 75) << c.width;
        EXPECT_LE(field.getWidth(), 300) << c.width;
        EXPECT_EQ(field.getHeight(), 36);
        EXPECT_EQ(field.getY(), 4);
        EXPECT_LT(field.getRight(), refresh->getX());
        const int w = field.getWidth();
        const auto expected = fits(ui::Text::searchPlaceholder, w) ? ui::text(ui::Text::searchPlaceholder)
                              : fits(ui::Text::searchShort, w)     ? ui::text(ui::Text::searchShort)
                                                                   : juce::String();
        EXPECT_EQ(field.getTextToShowWhenEmpty(), expected) << c.width;
        if (c.width == 3000)
            EXPECT_EQ(expected, ui::text(ui::Text::searchPlaceholder));
        if (c.width == 420)
            EXPECT_TRUE(expected.isEmpty());  // neither text fits 75 pixels
    }
}

// The catalogue notice lies over the page's top margin: what is under the
// pointer stays there when it comes and when the next good reading clears it.
TEST(ShellLayout, TheCatalogueNoticeMovesNothingAndTheMigrationLinkPushesThePageDown) {
    ShellRig rig;
    rig.engine->snapshot.state = 2;
    rig.engine->snapshot.items.push_back({"former-a", "a"});
    rig.take(threeProducts(0));
    pump(10);
    auto* notice = rig.shell->findChildWithID("nexory-read-notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    const auto before = rig.shell->currentScreen()->getScreenBounds();
    rig.shell->readFinished(ui::text(ui::Text::loginRechecking));
    EXPECT_EQ(pageViewport(*rig.shell).getY(), 44);
    EXPECT_EQ(rig.shell->currentScreen()->getScreenBounds(), before);
    ASSERT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->getBounds(), juce::Rectangle<int>(26, 45, 1280 - 52, 26));
    EXPECT_LE(notice->getBottom(), 44 + appearance::metrics().pageTop) << "inside the page's top margin";
    bool takesClicks = false, childrenTake = false;
    notice->getInterceptsMouseClicks(takesClicks, childrenTake);
    EXPECT_TRUE(takesClicks) << "a click on it never reaches the page under it";
    rig.take(threeProducts(0));  // the next good reading
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(rig.shell->currentScreen()->getScreenBounds(), before);

    rig.shell->readFinished(ui::text(ui::Text::loginRechecking));
    auto* help = dynamic_cast<ui::Clickable*>(rig.shell->findChildWithID("nexory-nav-help"));
    ASSERT_NE(help, nullptr);
    help->onClick();  // the migration screen is set aside: its link shows
    EXPECT_EQ(pageViewport(*rig.shell).getY(), 88);
    EXPECT_EQ(notice->getY(), 89);
    EXPECT_EQ(pageViewport(*rig.shell).getBottom(), 800);
}

TEST(ShellLayout, TheBellsRowsShrinkInAShortWindowButNotBelow49) {
    ShellRig rig;
    std::vector<ui::Notice> seven(7);
    for (auto& n : seven) {
        n.kind = ui::Notice::pluginsMoved;
        n.title = "Moved";
        n.action = "OK";
    }
    auto& bell = rig.shell->bellPanel();
    bell.set(seven);
    const struct {
        int height, rowHeight;
    } cases[] = {{800, 68}, {440, 68 - 60 / 5}, {300, 49}};  // 60 pixels short over 5 rows at 440
    for (const auto& c : cases) {
        rig.shell->setSize(1280, c.height);
        EXPECT_EQ(bell.rowHeight, c.rowHeight) << c.height;
    }
    // Under the bell button, its shadow in the margins.
    auto* button = rig.shell->bellButtonComponent();
    const int x0 = juce::jlimit(8, 1280 - 488, button->getRight() - 480);
    EXPECT_EQ(bell.getBounds(), juce::Rectangle<int>(x0 - 40, 36, 560, bell.preferredHeight() + 88));
}

TEST(ShellLayout, TheLinksLineUpWithTheHomeTitle) {
    ShellRig rig(false);
    struct HomePage : TestPage {
        using TestPage::TestPage;
        int titleInkLeft() const override { return 400; }
    };
    rig.pages->make = [](const ui::PageRequest& request, ui::Actions& actions,
                         const ui::Session& session) -> std::unique_ptr<ui::Screen> {
        if (request.page != ui::Page::home)
            return nullptr;
        return std::make_unique<HomePage>(actions, session, request.page, request.argument);
    };
    rig.make();
    rig.take(threeProducts(0));
    rig.shell->resized();
    const auto& links = rig.shell->navigation();
    ASSERT_EQ(links.front().entry.id, "home");
    const int padding = 17;  // the roomiest metrics fit at these widths
    EXPECT_EQ(links.front().button->getX(), 400 - padding);
    // Measured at this width only: another width goes back to the usual start.
    rig.shell->show(ui::Page::library, {});
    rig.shell->setSize(1400, 800);
    EXPECT_EQ(links.front().button->getX(), juce::roundToInt(1400 * 0.244) - padding);
}

// A page keeps its width when it grows past the viewport's height: the scroll
// bar's place is kept either way, so nothing on it moves sideways.
TEST(ShellLayout, APageKeepsItsWidthWhenItsScrollBarAppears) {
    ShellRig rig;
    rig.take(threeProducts(0));
    pump(5);
    auto* page = dynamic_cast<TestPage*>(rig.shell->currentScreen());
    ASSERT_NE(page, nullptr);
    auto& viewport = pageViewport(*rig.shell);
    const int kept = viewport.getWidth() - viewport.getScrollBarThickness();
    page->height = 100;
    rig.shell->resized();
    EXPECT_EQ(page->getWidth(), kept);
    page->height = viewport.getHeight() + 400;
    rig.shell->resized();
    EXPECT_TRUE(viewport.isVerticalScrollBarShown());
    EXPECT_EQ(page->getWidth(), kept);
}

juce::MouseEvent mouseAt(ui::Shell& shell, juce::Point<float> at) {
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent(source, at, juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, 0.0f,
                            0.0f, 0.0f, &shell, &shell, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(),
                            1, false);
}

TEST(ShellInput, AWindowButtonActsOnlyWhenReleasedOverItself) {
    ShellRig rig;
    juce::StringArray calls;
    int drags = 0;
    rig.shell->beginWindowDrag = [&drags] { ++drags; };
    EXPECT_EQ(rig.shell->chromeHitTest({1270, 10}), -1);  // the system's frame
    rig.shell->mouseDown(mouseAt(*rig.shell, {1270.0f, 10.0f}));
    EXPECT_EQ(drags, 1);  // the top bar moves the window

    rig.shell->setWindowCallback({[&calls] { calls.add("minimise"); }, [&calls] { calls.add("maximise"); },
                                  [&calls] { calls.add("close"); }, [] { return false; }});
    const juce::Point<float> close{1270.0f, 10.0f}, minimise{1280.0f - 120.0f, 10.0f};
    EXPECT_EQ(rig.shell->chromeHitTest(close.toInt()), 2);
    EXPECT_EQ(rig.shell->chromeHitTest(minimise.toInt()), 0);
    EXPECT_EQ(rig.shell->chromeHitTest({1270, 31}), -1);
    rig.shell->mouseDown(mouseAt(*rig.shell, close));
    rig.shell->mouseUp(mouseAt(*rig.shell, minimise));
    EXPECT_TRUE(calls.isEmpty());
    rig.shell->mouseDown(mouseAt(*rig.shell, minimise));
    rig.shell->mouseUp(mouseAt(*rig.shell, minimise));
    rig.shell->mouseDown(mouseAt(*rig.shell, close));
    rig.shell->mouseUp(mouseAt(*rig.shell, close));
    EXPECT_EQ(calls, (juce::StringArray{"minimise", "close"}));
    EXPECT_EQ(drags, 1);  // presses on the buttons drag nothing
    rig.shell->mouseDown(mouseAt(*rig.shell, {600.0f, 60.0f}));
    EXPECT_EQ(drags, 1);  // below the top bar
}

TEST(ShellInput, TheMigrationCardHoldsTheKeyboardUntilItCloses) {
    ShellRig rig;
    rig.engine->snapshot.state = 2;
    rig.engine->snapshot.restorables.push_back({"former-a", true});
    rig.engine->snapshot.restored.push_back({"former-a", "a", true});
    rig.engine->snapshot.items.push_back({"former-a", "a"});
    auto& settings = *rig.shell->findChildWithID("nexory-settings");
    auto& refresh = *rig.shell->refreshControl();
    EXPECT_TRUE(refresh.getWantsKeyboardFocus());
    rig.take(threeProducts(0));
    pump(10);
    ASSERT_EQ(rig.shell->migrationScreen()->mode(), 1);
    EXPECT_FALSE(refresh.getWantsKeyboardFocus());
    EXPECT_FALSE(refresh.isAccessible());
    EXPECT_FALSE(settings.isAccessible());
    EXPECT_TRUE(rig.shell->migrationScreen()->isAccessible());
    const auto held = rig.shell->keyboardHeld().size();
    rig.shell->resized();  // once held, nothing more to hold
    EXPECT_EQ(rig.shell->keyboardHeld().size(), held);

    rig.view->cross();  // closed: every control takes the keyboard again
    EXPECT_FALSE(rig.shell->migrationScreen()->isVisible());
    EXPECT_TRUE(refresh.getWantsKeyboardFocus());
    EXPECT_TRUE(refresh.isAccessible());
    EXPECT_TRUE(rig.shell->keyboardHeld().empty());
}

}  // namespace
}  // namespace shell_testing
