// Clickable: its action run from a copy, disabled painting, the screen-reader
// handler, and the painters of the standard kinds.
#include <gtest/gtest.h>

#include "app/look/actions_menu.h"
#include "app/look/clickable.h"
#include "app/look/controls.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;
using look_tests::utf8;

// Starts the GUI before each test and puts the studio theme back after it. The theme is shared by
// the whole process, and TearDown runs even when an assertion ends a test early.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { look_tests::startGui(); }
    void TearDown() override { appearance::applyStudioTheme(true); }
};

// Equal but for the rounding of premultiplied pixels.
testing::AssertionResult near(juce::Colour a, juce::Colour b) {
    // The channels are promoted to int, so a negative difference survives until abs. Colour gets
    // more room than alpha because undoing the premultiplication magnifies rounding: at alpha 40,
    // one stored step is worth about 255 / 40, or 6.
    const auto d = [](int x, int y) { return std::abs(x - y); };
    if (d(a.getAlpha(), b.getAlpha()) <= 2 && d(a.getRed(), b.getRed()) <= 6 && d(a.getGreen(), b.getGreen()) <= 6 &&
        d(a.getBlue(), b.getBlue()) <= 6)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a.toDisplayString(true) << " is not " << b.toDisplayString(true);
}

// Paints without a window onto a cleared ARGB image, so a pixel nobody painted reads as alpha 0.
// The component needs a size first. Passing false keeps the component's own alpha in the result.
juce::Image snapshot(juce::Component& c) {
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

TEST_F(ControlsTest, AnActionMayDeleteItsOwnControl) {
    std::unique_ptr<ui::Clickable> owner;
    bool captureAlive = false;
    auto token = std::make_shared<int>(7);
    std::weak_ptr<int> weak = token;
    // Deleting the control also destroys the action it stores. Reading the token after that only
    // works if the running action is a separate copy that owns its captures.
    owner = std::make_unique<ui::Clickable>("Fermer", ui::Painter{}, [&owner, &captureAlive, token, weak] {
        owner.reset();  // the page that owns the control goes
        captureAlive = !weak.expired() && *token == 7;
    });
    // From here only copies of the action hold the token, so the weak pointer expires exactly when
    // the last of them is destroyed.
    token.reset();
    // The click is posted as a message, so nothing happens until the loop below pumps the queue.
    owner->triggerClick();
    EXPECT_TRUE(look_tests::pumpUntil([&owner] { return owner == nullptr; }));
    EXPECT_TRUE(captureAlive);
    EXPECT_TRUE(weak.expired());  // and the copy is gone afterwards
}

TEST_F(ControlsTest, DisabledControlPaintsFaintAndNeverHighlighted) {
    std::vector<std::pair<bool, bool>> flags;
    ui::Clickable c("x", [&flags](juce::Graphics& g, juce::Rectangle<float> b, bool highlighted, bool down) {
        flags.emplace_back(highlighted, down);
        g.setColour(juce::Colours::white);
        g.fillRect(b);
    }, {});
    c.setSize(20, 10);
    c.setState(juce::Button::buttonDown);
    snapshot(c);
    c.setEnabled(false);
    // Pressed again after disabling, so that the two false flags come from the painting and not
    // from a state that was never set.
    c.setState(juce::Button::buttonDown);
    const auto image = snapshot(c);
    ASSERT_EQ(flags.size(), 2u);
    EXPECT_EQ(flags[0], std::make_pair(true, true));
    EXPECT_EQ(flags[1], std::make_pair(false, false));
    // White at 45 % opacity: 255 * 0.45 = 114.75, rounded to 115.
    EXPECT_NEAR(image.getPixelAt(10, 5).getAlpha(), 115, 2);  // 45 %
}

TEST_F(ControlsTest, ScreenReadersHearTitlesStatesAndValues) {
    bool checked = true;
    // The line break and the run of spaces in the name must reach the screen reader as one space.
    ui::Clickable c(utf8("Thème\n  sombre "), {}, [] {});
    // The framework hands handlers out only on a desktop window; build them directly.
    auto made = c.createAccessibilityHandler();
    auto* handler = made.get();
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::button);
    EXPECT_EQ(handler->getTitle(), utf8("Thème sombre"));
    EXPECT_EQ(handler->getValueInterface(), nullptr);

    // A checked callback changes the role from button to toggleButton, so the handler is built
    // anew.
    c.setCallback([&checked] { return checked; });
    made = c.createAccessibilityHandler();
    handler = made.get();
    EXPECT_EQ(handler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_TRUE(handler->getCurrentState().isCheckable());
    EXPECT_TRUE(handler->getCurrentState().isChecked());
    // The same handler must see the change, as the state is asked for on each query and not
    // stored.
    checked = false;
    EXPECT_FALSE(handler->getCurrentState().isChecked());

    // The first callback replaces the title taken from the name, the second supplies a value that
    // can be read but not set.
    c.setCallbacks([] { return juce::String("Langue"); }, [] { return utf8("Français"); });
    made = c.createAccessibilityHandler();
    handler = made.get();
    EXPECT_EQ(handler->getTitle(), "Langue");
    ASSERT_NE(handler->getValueInterface(), nullptr);
    EXPECT_EQ(handler->getValueInterface()->getCurrentValueAsString(), utf8("Français"));
    EXPECT_TRUE(handler->getValueInterface()->isReadOnly());

    bool selected = true;
    // Set after the handler was built and still seen by it.
    c.isSelected = [&selected] { return selected; };
    EXPECT_TRUE(handler->getCurrentState().isSelectable());
    EXPECT_TRUE(handler->getCurrentState().isSelected());

    // A control that toggles on click has no value callback here; its own toggle state is read out
    // as "On" or "Off".
    ui::Clickable toggle(utf8("Bêta"), {}, {});
    toggle.setClickingTogglesState(true);
    auto toggleMade = toggle.createAccessibilityHandler();
    auto* toggleHandler = toggleMade.get();
    ASSERT_NE(toggleHandler->getValueInterface(), nullptr);
    EXPECT_EQ(toggleHandler->getValueInterface()->getCurrentValueAsString(), "Off");
    toggle.setToggleState(true, juce::dontSendNotification);
    EXPECT_EQ(toggleHandler->getValueInterface()->getCurrentValueAsString(), "On");
    EXPECT_TRUE(toggleHandler->getCurrentState().isChecked());
    EXPECT_NE(toggleHandler->getActions().contains(juce::AccessibilityActionType::toggle), false);
    toggle.setTooltip("Aide");
    EXPECT_EQ(toggleHandler->getHelp(), "Aide");
}

TEST_F(ControlsTest, FactoriesMarkPrimaryButtonsAndChipFills) {
    auto primary = ui::action("Installer", ui::Style::primary, [] {}, nullptr, 14.0f);
    auto secondary = ui::action("Plus tard", ui::Style::secondary, [] {}, nullptr, 14.0f);
    EXPECT_TRUE(static_cast<bool>(primary->getProperties()["primaryAction"]));
    // A property that was never set converts to false as well, so this holds whether it is absent
    // or false.
    EXPECT_FALSE(static_cast<bool>(secondary->getProperties()["primaryAction"]));
    EXPECT_EQ(primary->getName(), "Installer");

    bool on = true;
    auto selected = ui::chip("VST3", [&on] { return on; }, [] {}, 14.0f, false);
    ASSERT_TRUE(static_cast<bool>(selected->accentFill));
    EXPECT_TRUE(selected->accentFill());
    selected->setSize(80, 30);
    // Read close to the top edge, so that the fill is what shows.
    EXPECT_EQ(snapshot(*selected).getPixelAt(40, 3), appearance::colours().accent);
    // No rebuild or notification follows: the next paint must ask the callback again.
    on = false;
    EXPECT_EQ(snapshot(*selected).getPixelAt(40, 3), appearance::colours().chip);

    // The primary button's fill follows the studio theme, not the accent token.
    primary->setSize(120, 40);
    EXPECT_EQ(snapshot(*primary).getPixelAt(10, 20), juce::Colour(0xffffc533));
    // The existing button has to pick up the other theme at its next paint. TearDown undoes the
    // change.
    appearance::applyStudioTheme(false);
    EXPECT_EQ(snapshot(*primary).getPixelAt(10, 20), juce::Colour(0xff161615));
}

TEST_F(ControlsTest, MoreButtonShowsItsMenuIsOpenWithoutHover) {
    auto menus = std::make_shared<ui::OpenMenu>();
    ui::Clickable more("more", {}, {});
    more.setSize(30, 30);
    bool reveal = false;
    // Assigned after construction because the painter takes the address of the button it draws.
    more.paint = ui::moreButtonPaint(menus, "sonwick", &more, [&reveal] { return reveal; });
    EXPECT_EQ(snapshot(more).getPixelAt(15, 15).getAlpha(), 0);  // hidden until revealed
    reveal = true;
    EXPECT_EQ(snapshot(more).getPixelAt(15, 15), appearance::colours().text2);  // the middle dot

    menus->menu = std::make_unique<ui::ActionsMenu>("Sonwick", [] {}, [] {});
    // An open menu belongs to the button whose key matches. Only then do the dots turn to the
    // accent colour and the soft background appear.
    menus->key = "sonwick";
    const auto open = snapshot(more);
    EXPECT_EQ(open.getPixelAt(15, 15), appearance::colours().accent);
    EXPECT_TRUE(near(open.getPixelAt(4, 15), appearance::colours().accentSoft));
    // The menu is still open but for another key, so this button must lose its background.
    menus->key = "other";
    EXPECT_FALSE(near(snapshot(more).getPixelAt(4, 15), appearance::colours().accentSoft));
}

}  // namespace
