// The look and feel's framework colours, text buttons, text editors and
// pointer.
#include <gtest/gtest.h>

#include "app/look/colour_rules.h"
#include "gui_environment.h"

namespace {
using namespace torva::nexory;

// Checks one shared look and feel against the palette in appearance::colours(), by asking it for
// colours, fonts and cursors, or by painting into an off-screen image and reading single pixels.
// The fixture takes the look from startGui() before each test and does not own it. The theme is
// global state: applyStudioTheme() changes the palette, and the look keeps its old colours until
// applyColours() runs, so the two calls go in that order.
class LookAndFeelTest : public ::testing::Test {
protected:
    void SetUp() override { look = &look_tests::startGui(); }
    // Puts the first theme back in both palette and look, so that a test which switched it leaves
    // nothing behind for the next one.
    void TearDown() override {
        appearance::applyStudioTheme(true);
        look->applyColours();
    }
    console::LookAndFeel* look = nullptr;
};

TEST_F(LookAndFeelTest, FrameworkColoursFollowTheThemeOnceApplied) {
    // Held by reference: after the switch below, c.accent has to read as the new theme's colour,
    // or the rows would compare with the old one.
    const auto& c = appearance::colours();
    appearance::applyStudioTheme(true);
    look->applyColours();
    const juce::Colour darkCaret = look->findColour(juce::CaretComponent::caretColourId);
    EXPECT_EQ(darkCaret, c.accent);
    appearance::applyStudioTheme(false);
    EXPECT_EQ(look->findColour(juce::CaretComponent::caretColourId), darkCaret);  // not before applyColours
    look->applyColours();
    struct Row {
        int id;
        juce::Colour expected;
    };
    for (const Row row : {Row{juce::CaretComponent::caretColourId, c.accent},
                          Row{juce::TextEditor::backgroundColourId, c.chip},
                          Row{juce::TextEditor::highlightColourId, c.accent.withAlpha(0.35f)},
                          Row{juce::TextEditor::focusedOutlineColourId, c.accentLine},
                          Row{juce::PopupMenu::backgroundColourId, c.field.withAlpha(static_cast<juce::uint8>(254))},
                          Row{juce::PopupMenu::highlightedTextColourId, appearance::readableAccent()},
                          Row{juce::ResizableWindow::backgroundColourId, c.app},
                          Row{juce::TextButton::buttonColourId, juce::Colours::transparentBlack},
                          Row{juce::ScrollBar::thumbColourId, c.ring}})
        EXPECT_EQ(look->findColour(row.id), row.expected) << row.id;
    // Without a different accent in the two themes, the caret row would pass even if
    // applyColours() did nothing.
    EXPECT_NE(look->findColour(juce::CaretComponent::caretColourId), darkCaret);
}

// Paints just the background on a cleared image the size of the button, so a pixel's alpha is what
// the look itself put there. The button needs its size first. Red is passed as the button's colour
// and should not show: the look picks its own fill.
juce::Image paintBackground(console::LookAndFeel& look, juce::TextButton& button) {
    juce::Image image(juce::Image::ARGB, button.getWidth(), button.getHeight(), true);
    juce::Graphics g(image);
    look.drawButtonBackground(g, button, juce::Colours::red, false, false);
    return image;
}

TEST_F(LookAndFeelTest, DisabledTextButtonsFadeToFortyFivePercent) {
    const auto& c = appearance::colours();
    juce::TextButton primary("OK");
    primary.setSize(120, 40);
    // This property selects the accent fill; the second button below goes without it and gets a
    // ring.
    primary.getProperties().set("consolePrimary", true);
    EXPECT_EQ(paintBackground(*look, primary).getPixelAt(10, 20), c.accent);
    primary.setEnabled(false);
    const auto faint = paintBackground(*look, primary).getPixelAt(10, 20);
    // 45 % of 255 is 114.75, so 115, with one step allowed for rounding.
    EXPECT_NEAR(faint.getAlpha(), 115, 1);
    // Leaves alpha out. The image stores premultiplied colours, so at alpha 115 one stored step is
    // about 2.2 steps once divided back out; hence the tolerance of 3.
    const auto sameHue = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
               std::abs(a.getBlue() - b.getBlue()) <= 3;
    };
    EXPECT_TRUE(sameHue(faint, c.accent));
    EXPECT_TRUE(sameHue(paintBackground(*look, primary).getPixelAt(60, 0), c.accent));  // no ring on a primary button

    juce::TextButton secondary("Annuler");
    secondary.setSize(120, 40);
    const auto edge = paintBackground(*look, secondary).getPixelAt(60, 0);
    secondary.setEnabled(false);
    const auto fadedEdge = paintBackground(*look, secondary).getPixelAt(60, 0);
    EXPECT_LT(fadedEdge.getAlpha(), edge.getAlpha());  // the ring fades too
    // The middle of the button, away from the ring: the fill fades by the same 45 %.
    EXPECT_NEAR(paintBackground(*look, secondary).getPixelAt(60, 20).getAlpha(), 115, 1);
}

// A button counts as clickable when it has an onClick or toggles on click, and is enabled. The
// idle button has neither, and the label is no button at all.
TEST_F(LookAndFeelTest, ClickableButtonsGetThePointingHand) {
    juce::TextButton withAction("a");
    withAction.onClick = [] {};
    EXPECT_EQ(look->getMouseCursorFor(withAction), juce::MouseCursor::PointingHandCursor);
    withAction.setEnabled(false);
    EXPECT_NE(look->getMouseCursorFor(withAction), juce::MouseCursor::PointingHandCursor);
    juce::TextButton toggle("t");
    toggle.setClickingTogglesState(true);
    EXPECT_EQ(look->getMouseCursorFor(toggle), juce::MouseCursor::PointingHandCursor);
    juce::TextButton idle("i");
    EXPECT_NE(look->getMouseCursorFor(idle), juce::MouseCursor::PointingHandCursor);
    juce::Label label;
    EXPECT_NE(look->getMouseCursorFor(label), juce::MouseCursor::PointingHandCursor);
}

TEST_F(LookAndFeelTest, DefaultSansSerifFontsUseTheEmbeddedFaces) {
    juce::Font plain(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    juce::Font bold(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold);
    // Compares typeface objects, not names: plain has to give embedded face 0 and bold face 3.
    EXPECT_EQ(look->getTypefaceForFont(plain), look->typeface(0));
    EXPECT_EQ(look->getTypefaceForFont(bold), look->typeface(3));
    // A font asked for by its own name is not swapped for the embedded face.
    EXPECT_NE(look->getTypefaceForFont(juce::Font("DejaVu Sans", 14.0f, 0)), look->typeface(0));
}

}  // namespace

namespace {

// Pop-up menus in the actions menu's look: a field fill with the lower right
// corner cut, rows tall enough for a pointer, and a parent inside the window
// of the control they hang from (the notification area's menu has none).
TEST_F(LookAndFeelTest, PopupMenusAreDrawnAsTheActionsMenuAndOpenInTheirWindow) {
    const auto& c = appearance::colours();
    juce::Image image(juce::Image::ARGB, 200, 120, true);
    {
        // The scope ends the drawing context before the pixels are read.
        juce::Graphics g(image);
        look->drawPopupMenuBackground(g, 200, 120);
    }
    // The fill is painted fully opaque, although the menu's background colour is registered with
    // alpha 254; that one missing step is what makes isOpaque() false below.
    EXPECT_EQ(image.getPixelAt(20, 60), c.field.withAlpha(static_cast<juce::uint8>(255)));
    EXPECT_EQ(image.getPixelAt(198, 118).getAlpha(), 0) << "the lower right corner is cut";
    EXPECT_FALSE(look->findColour(juce::PopupMenu::backgroundColourId).isOpaque()) << "the cut corner shows through";
    int w = 0, h = 0;
    // The standard height of 24 passed in does not decide the row's height.
    look->getIdealPopupMenuItemSize("C:\\Program Files\\Common Files\\VST3", false, 24, w, h);
    EXPECT_EQ(h, 36) << "the actions menu's row";
    EXPECT_GT(w, static_cast<int>(look->getPopupMenuFont().getStringWidthFloat("C:\\Program Files\\Common Files\\VST3")));
    // The second argument makes this a separator, which gets a low row of its own.
    look->getIdealPopupMenuItemSize({}, true, 24, w, h);
    EXPECT_EQ(h, 9);

    // The framework frames a menu inside a window with the menu's margin:
    // the menu draws its own outline instead, a window its border.
    const auto framed = [&](int border) {
        juce::Image frame(juce::Image::ARGB, 60, 60, true);
        juce::Graphics g(frame);
        look->drawResizableFrame(g, 60, 60, juce::BorderSize<int>(border));
        return frame.getPixelAt(0, 30).getAlpha() != 0;
    };
    // The look tells a menu's frame from a window's by the border size alone, so the menu's border
    // must differ from the 4 used for the window.
    EXPECT_FALSE(framed(look->getPopupMenuBorderSize()));
    EXPECT_TRUE(framed(4));

    // Nested two deep, so that the expected parent is the top-level component and not the button's
    // direct parent.
    juce::Component window, row, button;
    window.setSize(800, 600);
    window.addAndMakeVisible(row);
    row.addAndMakeVisible(button);
    EXPECT_EQ(look->getParentComponentForMenuOptions(juce::PopupMenu::Options().withTargetComponent(&button)), &window);
    EXPECT_EQ(look->getParentComponentForMenuOptions(juce::PopupMenu::Options().withTargetScreenArea({10, 10, 1, 1})),
              nullptr);
}

}  // namespace
