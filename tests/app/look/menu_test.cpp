// The actions menu: placement, the two-step arm with its 350 ms rule, one
// menu at a time, closing through the message queue; toasts and their
// generations; the spinner's timer; spoken labels.
#include <gtest/gtest.h>

#include <cmath>

#include "app/look/actions_menu.h"
#include "app/look/announce.h"
#include "app/look/fonts.h"
#include "app/look/spinner.h"
#include "app/look/spoken.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/toast.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;
using look_tests::utf8;

// Drives the menu, toast, spinner and spoken items directly and checks their geometry, state and
// announcements. Menus are tried alone, through arm() and keyPressed(), and through
// openActionsMenu() and openQuestionMenu(), which share an OpenMenu slot. A manual clock steps
// over the 350 ms rule, while closing and toast timeouts need the message queue pumped. The
// fixture catches what is announced through one global listener, so each test starts with an empty
// list.
class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        look_tests::startGui();
        ui::announcementListener() = [this](const juce::String& text) { heard.add(text); };
    }
    // The listener captures this fixture; left in place, the next announcement would write into a
    // destroyed list.
    void TearDown() override { ui::announcementListener() = {}; }
    juce::StringArray heard;
};

// A question menu of one heading and two lines in a window-sized component.
struct Placed {
    // The size is set before placeNear(), because the menu's own bounds are the room the panel has
    // to fit in. The texts are then measured in the fonts the menu is expected to use, to predict
    // the panel's width.
    Placed(int w, int h, juce::Rectangle<int> anchor, bool preferAbove, bool alignLeft)
        : menu(utf8("Installer la bêta 2.1 ?"), {utf8("Vous pourrez revenir à la version publique."), "Ligne deux"}, 1,
               [] {}, [] {}) {
        menu.setSize(w, h);
        menu.placeNear(anchor, preferAbove, alignLeft);
        const float widest = std::max({ui::textWidth(ui::proseFont(2, 12.0f), menu.heading()),
                                       ui::textWidth(ui::proseFont(1, 11.0f), menu.bodyLines()[0]),
                                       ui::textWidth(ui::proseFont(1, 11.0f), menu.bodyLines()[1])});
        // Rounded up to whole pixels, so a text 200.2 wide counts as 201.
        e = static_cast<int>(std::ceil(widest));
    }
    ui::ActionsMenu menu;
    int e = 0;
};

TEST_F(MenuTest, PlacementFollowsRoomAndAlignment) {
    // The closed panel is 48 high and each body line adds 26, so two lines make 100.
    const int n = 26 * 2 + 48;
    struct Row {
        const char* what;
        juce::Rectangle<int> anchor;
        bool preferAbove, alignLeft, above;
        int x;  // -1: right edges aligned
    };
    // Aligned left, the panel starts 18 before its anchor: 300 - 18 = 282. An anchor at 5 would
    // give -13, which is held at the margin of 8. Below the anchor at 560, the panel would end at
    // 590 + 4 + 100 = 694, past 640, so it goes above, at 456. Above the anchor at 50 it would
    // start at -54, so it goes below.
    const Row rows[] = {
        {"room below", {300, 100, 40, 30}, false, true, false, 282},
        {"no room below", {300, 560, 40, 30}, false, true, true, 282},
        {"above preferred", {300, 300, 40, 30}, true, true, true, 282},
        {"above preferred, no room", {300, 50, 40, 30}, true, true, false, 282},
        {"near the left edge", {5, 100, 40, 30}, false, true, false, 8},
        {"past the right edge", {950, 100, 40, 30}, false, true, false, -2},
    };
    for (const Row& row : rows) {
        Placed p(1000, 640, row.anchor, row.preferAbove, row.alignLeft);
        const auto area = p.menu.panelArea();
        EXPECT_EQ(p.menu.isAbove(), row.above) << row.what;
        EXPECT_EQ(area.getHeight(), n) << row.what;  // armed at once: the whole panel
        EXPECT_EQ(area.getWidth(), p.e + 36) << row.what;
        EXPECT_EQ(area.getY(), row.above ? row.anchor.getY() - n - 4 : row.anchor.getBottom() + 4) << row.what;
        // An x of -2 marks the panel held at the right margin: 1000 less 8, less the panel's width
        // of e + 36.
        const int x = row.x == -1 ? row.anchor.getRight() - p.e - 36 : row.x == -2 ? 1000 - p.e - 44 : row.x;
        EXPECT_EQ(area.getX(), x) << row.what;
        // The button is inset by 6 and 36 high, which makes up the closed panel's 48.
        EXPECT_EQ(p.menu.mainButton().getBounds(), juce::Rectangle<int>(area.getX() + 6, area.getY() + 6, area.getWidth() - 12, 36));
    }
}

// A row's menu stays on its row: beside its button, centred on it; armed,
// it grows up or down, where there is room.
TEST_F(MenuTest, ARowsMenuOpensBesideItsButton) {
    // The direction is settled for the armed height of 74, before arming. Around the anchor at 580
    // the closed panel spans 571 to 619 and would fit, but grown downwards it would end at 645,
    // past 640, so it grows up. Around the anchor at 20 it spans 11 to 59, and growing up would
    // start at -15, so it grows down.
    const struct {
        const char* what;
        juce::Rectangle<int> anchor;
        bool preferAbove, above;
    } rows[] = {
        {"room below", {600, 100, 30, 30}, false, false},
        {"no room below", {600, 580, 30, 30}, false, true},
        {"above preferred", {600, 300, 30, 30}, true, true},
        {"above preferred, no room", {600, 20, 30, 30}, true, false},
    };
    for (const auto& row : rows) {
        ui::ActionsMenu menu("Sonwick", [] {}, [] {});
        menu.setSize(1000, 640);
        menu.placeNear(row.anchor, row.preferAbove, false);
        const auto closed = menu.panelArea();
        EXPECT_EQ(closed.getRight(), row.anchor.getX() - 4) << row.what;
        EXPECT_EQ(closed.getCentreY(), row.anchor.getCentreY()) << row.what;
        EXPECT_EQ(menu.isAbove(), row.above) << row.what;
        menu.arm();
        const auto open = menu.panelArea();
        // The edge away from the growth stays where it was: the bottom when growing up, the top
        // when growing down.
        EXPECT_EQ(row.above ? open.getBottom() : open.getY(), row.above ? closed.getBottom() : closed.getY()) << row.what;
        EXPECT_GT(open.getHeight(), closed.getHeight()) << row.what;
    }
}

TEST_F(MenuTest, RemovalMenuArmsFirstAndConfirmsOnlyAfter350Ms) {
    look_tests::ManualClock clock;
    int closes = 0, confirms = 0;
    std::vector<std::string> order;
    ui::ActionsMenu menu("Sonwick", [&] { ++confirms; order.push_back("confirm"); },
                         [&] { ++closes; order.push_back("close"); });
    menu.setSize(800, 600);
    menu.placeNear({400, 100, 30, 30}, false, false);
    // Read before arming, since the panel grows with it.
    const int closedHeight = menu.panelArea().getHeight();
    EXPECT_EQ(menu.label(), ui::text(ui::Text::installRemove));
    EXPECT_EQ(closedHeight, 48);  // the body line is hidden until armed

    menu.arm();
    EXPECT_TRUE(menu.isArmed());
    EXPECT_EQ(menu.label(), menu.heading());
    EXPECT_EQ(menu.heading(), ui::textWith(ui::Text::installRemoveAsk, {{"product", "Sonwick"}}));
    EXPECT_EQ(menu.panelArea().getHeight(), 48 + 26);
    ASSERT_EQ(heard.size(), 1);
    // The question and its body line are announced together, as one text.
    EXPECT_EQ(heard[0], menu.heading() + " " + ui::text(ui::Text::installRemoveAsideWin));

    clock.advance(120);  // the second press of a double click
    menu.arm();
    // 120 + 229 = 349 ms after the first press. The wait runs from arming and is not restarted by
    // the presses in between, or the last press below would come too early.
    clock.advance(229);
    menu.arm();
    EXPECT_EQ(confirms, 0);
    EXPECT_EQ(closes, 0);
    clock.advance(1);  // 350 ms after arming
    menu.arm();
    // The menu asks to be closed before the action runs.
    EXPECT_EQ(order, (std::vector<std::string>{"close", "confirm"}));
    // Neither the ignored presses nor the confirming one announce anything.
    EXPECT_EQ(heard.size(), 1);
}

// This menu is armed by its constructor, so the 350 ms run from there and the first press can
// already be the confirming one.
TEST_F(MenuTest, QuestionMenuOpensArmedAndIgnoresItsFirst350Ms) {
    look_tests::ManualClock clock;
    int confirms = 0;
    ui::ActionsMenu menu("Question ?", {"Ligne"}, 1, [&] { ++confirms; }, [] {});
    EXPECT_TRUE(menu.isArmed());
    EXPECT_EQ(menu.label(), "Question ?");
    EXPECT_EQ(menu.mainButton().getName(), "Question ?");
    clock.advance(349);
    menu.arm();
    EXPECT_EQ(confirms, 0);
    clock.advance(1);
    menu.arm();
    EXPECT_EQ(confirms, 1);
}

TEST_F(MenuTest, EscapeWithoutModifiersCloses) {
    int closes = 0;
    ui::ActionsMenu menu("Sonwick", [] {}, [&] { ++closes; });
    menu.setSize(800, 600);
    menu.placeNear({400, 100, 30, 30}, false, false);
    // A key the menu does not use is reported as unhandled, so that JUCE can offer it to other
    // components.
    EXPECT_FALSE(menu.keyPressed(juce::KeyPress('a')));
    EXPECT_FALSE(menu.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(menu.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(closes, 1);
}

// A window stand-in holding a card's more button.
struct Page : juce::Component {
    Page() {
        setSize(900, 600);
        more = std::make_unique<ui::Clickable>("more-sonwick", ui::Painter{}, [] {});
        more->setBounds(400, 200, 30, 30);
        addAndMakeVisible(*more);
    }
    // Owned here, so resetting it deletes the button and takes it off the page.
    std::unique_ptr<ui::Clickable> more;
};

TEST_F(MenuTest, OneMenuAtATimeClosedThroughTheQueue) {
    Page page;
    auto slot = std::make_shared<ui::OpenMenu>();
    std::vector<juce::String> uninstalled;
    const auto uninstall = [&uninstalled](const juce::String& id) { uninstalled.push_back(id); };
    // The last flag opens the menu aligned left and already armed; here it is off, so the menu
    // stands beside its button.
    ui::openActionsMenu(slot, page.more.get(), "Sonwick", "sonwick", false, false, uninstall);
    ASSERT_NE(slot->menu, nullptr);
    // Valid until the queue is pumped below, which destroys the menu.
    auto* first = slot->menu.get();
    EXPECT_EQ(slot->key, "sonwick");
    EXPECT_EQ(first->getParentComponent(), &page);
    EXPECT_EQ(first->getBounds(), page.getLocalBounds());
    EXPECT_FALSE(first->isArmed());
    // A row's menu: beside the anchor, on its left, centred on it.
    EXPECT_EQ(first->panelArea().getRight(), 400 - 4);
    EXPECT_EQ(first->panelArea().getCentreY(), 215);

    // With a menu already in the slot, a second request changes neither the menu nor the key.
    ui::openQuestionMenu(slot, page.more.get(), "beta", "Q ?", {"L"}, true, [] {});
    EXPECT_EQ(slot->menu.get(), first);  // the open one stays
    EXPECT_EQ(slot->key, "sonwick");

    look_tests::ManualClock clock;
    first->arm();
    clock.advance(400);
    first->arm();
    // arm() is a method of the very menu being closed; destroying it at once would delete the
    // object while its own code still runs.
    EXPECT_NE(slot->menu, nullptr);  // closing waits for the queue
    EXPECT_TRUE(uninstalled.empty());
    EXPECT_TRUE(look_tests::pumpUntil([&] { return slot->menu == nullptr && !uninstalled.empty(); }));
    EXPECT_TRUE(slot->key.isEmpty());
    EXPECT_EQ(uninstalled, std::vector<juce::String>{"sonwick"});

    // Opened aligned left and armed at once.
    ui::openActionsMenu(slot, page.more.get(), "Sonwick", "sonwick", false, true, uninstall);
    ASSERT_NE(slot->menu, nullptr);
    EXPECT_TRUE(slot->menu->isArmed());
    // The same offset of 18 before the anchor as in the placement rows.
    EXPECT_EQ(slot->menu->panelArea().getX(), 400 - 18);
    slot->menu->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(look_tests::pumpUntil([&] { return slot->menu == nullptr; }));
    // Escape closed the menu without running its action, so the count stays at one.
    EXPECT_EQ(uninstalled.size(), 1u);

    // A gone anchor opens nothing.
    page.more.reset();
    ui::openQuestionMenu(slot, nullptr, "beta", "Q ?", {"L"}, true, [] {});
    EXPECT_EQ(slot->menu, nullptr);
}

TEST_F(MenuTest, ToastSitsAboveTheBottomCappedByItsParent) {
    juce::Component frame;
    frame.setSize(1000, 700);
    ui::Toast toast;
    frame.addChildComponent(toast);
    const juce::String shortText = utf8("Copié");
    toast.show(shortText, 2800, 10.0f);
    // Measured in the font size given to show(), plus 44 for the sides. The top at 630 and height
    // of 44 leave 26 below in a parent 700 high.
    const int w = static_cast<int>(ui::textWidth(ui::proseFont(2, 10.0f), shortText)) + 44;
    EXPECT_EQ(toast.getBounds(), juce::Rectangle<int>((1000 - w) / 2, 630, w, 44));
    EXPECT_TRUE(toast.isVisible());
    EXPECT_EQ(heard, juce::StringArray(shortText));

    toast.show(juce::String::repeatedString("Un message bien trop long. ", 40), 5500, 14.0f);
    // A long text is capped at the parent's width less 40 on each side: 1000 - 80 = 920.
    EXPECT_EQ(toast.getWidth(), 920);
    EXPECT_EQ(toast.getX(), 40);
}

TEST_F(MenuTest, ToastStaysForTheNewestMessagesFullTime) {
    ui::Toast toast;
    // show() returns the message's generation. hideIfCurrent() compares it with the newest one, so
    // a timeout belonging to a replaced message does nothing.
    const int first = toast.show("un", 2800, 10.0f);
    const int second = toast.show("deux", 2800, 10.0f);
    EXPECT_EQ(second, first + 1);
    toast.hideIfCurrent(first);  // the first message's time runs out
    EXPECT_TRUE(toast.isVisible());
    toast.hideIfCurrent(second);
    EXPECT_FALSE(toast.isVisible());

    // The scheduled check itself, on short real times: the first message's
    // time runs out while the second one's does not.
    const auto shown = juce::Time::getMillisecondCounter();
    toast.show("trois", 30, 10.0f);
    toast.show("quatre", 1500, 10.0f);
    look_tests::pump(150);
    // On a slow machine the pump can take so long that the second message has rightly gone; the
    // check is then skipped rather than failing by chance.
    if (juce::Time::getMillisecondCounter() - shown < 1400) {
        EXPECT_TRUE(toast.isVisible());
    }
    EXPECT_TRUE(look_tests::pumpUntil([&toast] { return !toast.isVisible(); }, 5000));
    // Counted from before both calls, so the newer message had its full 1500 ms. Unsigned
    // subtraction stays right if the counter wraps.
    EXPECT_GE(juce::Time::getMillisecondCounter() - shown, 1500u);
}

TEST_F(MenuTest, SpinnerTurnsOnlyWhileVisible) {
    ui::Spinner spinner;
    spinner.setVisible(false);
    EXPECT_FALSE(spinner.isTimerRunning());
    spinner.setVisible(true);
    EXPECT_TRUE(spinner.isTimerRunning());
    EXPECT_EQ(spinner.getTimerInterval(), 33);  // 30 ticks a second
    // Called by hand, as no messages are pumped here: two ticks of 0.2 each.
    spinner.timerCallback();
    spinner.timerCallback();
    EXPECT_FLOAT_EQ(spinner.angle, 0.4f);
    spinner.setVisible(false);
    EXPECT_FALSE(spinner.isTimerRunning());

    auto handler = spinner.createAccessibilityHandler();
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::progressBar);
    // A spinner without a title is passed over by screen readers. The state is worked out on each
    // request, so a title set later shows through the same handler.
    EXPECT_TRUE(handler->getCurrentState().isIgnored());
    spinner.setTitle("Chargement");
    EXPECT_FALSE(handler->getCurrentState().isIgnored());
}

TEST_F(MenuTest, SpokenLayerReusesItsItemsAndHidesTheRest) {
    juce::Component owner;
    ui::SpokenLayer layer(owner);
    layer.reset();
    // The empty text takes up no item, so four texts make three items. Positions are rounded to
    // whole pixels: 10.4 becomes 10 and 20.6 becomes 21.
    for (const char* t : {"un", "", "deux", "trois"})
        layer.place(t, {10.4f, 20.6f, 30.0f, 10.0f});
    layer.hideRest();
    EXPECT_EQ(layer.size(), 3u);
    EXPECT_EQ(layer.item(0).getBounds(), juce::Rectangle<int>(10, 21, 30, 10));
    // Starts a second round: the next texts go into the existing items from the first one on, and
    // hideRest() hides the third without deleting it.
    layer.reset();
    layer.place("quatre", {0, 0, 5, 5});
    layer.place("cinq", {0, 0, 5, 5});
    layer.hideRest();
    EXPECT_EQ(layer.size(), 3u);
    EXPECT_TRUE(layer.item(1).isVisible());
    EXPECT_FALSE(layer.item(2).isVisible());
    EXPECT_EQ(owner.getNumChildComponents(), 3);
    EXPECT_EQ(layer.item(1).createAccessibilityHandler()->getTitle(), "cinq");
    EXPECT_EQ(layer.item(1).createAccessibilityHandler()->getRole(), juce::AccessibilityRole::staticText);
}

TEST_F(MenuTest, UntitledSpokenItemsAreSkippedButGroups) {
    // Captured by reference, so changing it later changes what the item says; the title is asked
    // for each time, not kept.
    juce::String title;
    ui::Spoken text(juce::AccessibilityRole::staticText, [&title] { return title; }, [] { return juce::String("v"); },
                    [] { return juce::String("aide"); });
    auto handler = text.createAccessibilityHandler();
    EXPECT_TRUE(handler->getCurrentState().isIgnored());
    title = "Bonjour";
    EXPECT_FALSE(handler->getCurrentState().isIgnored());
    EXPECT_EQ(handler->getHelp(), "aide");
    EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), "v");
    // A group has no title function at all and is still not ignored.
    ui::Spoken group(juce::AccessibilityRole::group, {});
    EXPECT_FALSE(group.createAccessibilityHandler()->getCurrentState().isIgnored());
}

}  // namespace
