// The welcome window on a virtual display: its self-test, the keyboard,
// the busy state, the marks drawn over the picture, and the language.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "installer/background.h"
#include "installer/installer_state.h"
#include "installer/self_test.h"
#include "installer/welcome_window.h"
#include "installer_test_support.h"
#include "support/virtual_display.h"

// The message loop's single step (JUCE's Linux message queue), to let the
// window see its focus without running a whole loop.
namespace juce {
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace {

using namespace torva::nexory::installer;

// The members and the globals set in SetUp depend on each other in order: the virtual display must
// exist before JUCE starts, and JUCE before the window. TearDown undoes this in reverse.
class WelcomeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(display_.ok());
        gui_.emplace();
        installer_testing::carryPictures();
        // These settings are globals shared with the window code, so a value left by one test
        // would carry into the next. They are set before the window is created, so creation and
        // the first layout already see them.
        french = false;
        preview = true;
        selfTestMode = true;
        busy = false;
        keyboardCues = false;
        hovered = nullptr;
        previewClicks = 0;
        window_ = std::make_unique<WelcomeWindow>();
        ASSERT_TRUE(window_->create({0, 0}));
        // At 96 dpi one design unit is one pixel, so tests that don't lay the window out again can
        // use design distances as pixel distances.
        ASSERT_TRUE(layoutForDpi(*window_, 96, PixelRect{0, 0, 1, 1}, true));
    }

    void TearDown() override {
        // The window goes while JUCE is still running. The picture is a global image that would
        // otherwise outlive the JUCE initialiser, so it is released before gui_ is reset.
        window_.reset();
        background = {};
        gui_.reset();
    }

    // Shows the window with the input focus, as a window manager would.
    void showFocused() {
        window_->setVisible(true);
        // The native handle is the X11 window number; xdotool takes it as decimal text.
        testing_support::xdotool(display_.name(),
                                 "windowfocus --sync " + std::to_string(reinterpret_cast<std::uintptr_t>(
                                                             window_->getPeer()->getNativeHandle())));
        // Focus reaches the window as a queued event, so the queue is pumped for 150 ms before a
        // control asks for the keyboard. The argument true makes each step return at once when
        // nothing is pending, so an empty queue can't hold the loop past its time.
        const auto until = juce::Time::getMillisecondCounter() + 150;
        while (juce::Time::getMillisecondCounter() < until) juce::dispatchNextMessageOnSystemQueue(true);
        window_->control(installButton)->grabKeyboardFocus();
    }

    // The control drawn alone, as its window would paint it.
    juce::Image drawn(int id, ItemState state) {
        // The state carries only focus and press. Hover and keyboard cues come from the globals
        // hovered and keyboardCues, so a test sets those before calling this.
        auto* c = window_->control(id);
        juce::Image image(juce::Image::ARGB, c->getWidth(), c->getHeight(), true);
        juce::Graphics g(image);
        drawControl(*window_, id, g, state, c->getWidth(), c->getHeight());
        return image;
    }

    // The mask drops the alpha byte, so a pixel compares directly with 24-bit colours such as
    // amber and dark.
    static std::uint32_t rgb(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getARGB() & 0xFFFFFFu; }

    testing_support::VirtualDisplay display_;
    std::optional<juce::ScopedJuceInitialiser_GUI> gui_;
    std::unique_ptr<WelcomeWindow> window_;
};

TEST_F(WelcomeWindowTest, TheSelfTestPassesAndClosesTheWindow) {
    // The window is still hidden here, as the self-test requires; a visible one ends in
    // selfTestWrongMode. A passing run closes the window itself, and its clicks are counted from
    // the zero set in SetUp.
    EXPECT_EQ(selfTest(*window_, false), selfTestPassed);
    EXPECT_FALSE(window_->exists());
    EXPECT_EQ(previewClicks, 8);
}

TEST_F(WelcomeWindowTest, TheSelfTestNamesItsFirstFailedCheck) {
    window_->setVisible(true);
    EXPECT_EQ(selfTest(*window_, false), selfTestWrongMode);
    window_->setVisible(false);

    // A control moved off its design rectangle.
    window_->control(minimiseButton)->setTopLeftPosition(37, 10);
    // renderCheck is called directly because it leaves the window open, so one window can go
    // through several failures in turn.
    EXPECT_EQ(renderCheck(*window_, false), selfTestControlWrong);
    // Laying out again puts the moved button back; otherwise the next check would still report the
    // control's position instead of the drawing.
    ASSERT_TRUE(layoutForDpi(*window_, 96, PixelRect{0, 0, 1, 1}, true));
    // A control that draws something of its own in the idle state.
    hovered = window_->control(closeButton);
    EXPECT_EQ(renderCheck(*window_, false), selfTestRenderDiffers);
    hovered = nullptr;
    EXPECT_EQ(renderCheck(*window_, false), selfTestPassed);

    // A picture that is not 1512 x 888 fails the first layout.
    juce::Image small(juce::Image::RGB, 756, 444, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream(small, png);
    // The PNG is valid and exactly half the size each way, with the same proportions, so only its
    // pixel size can make the layout fail. It replaces #11, the picture used while french is
    // false.
    platform::registerResource(platform::resourceRcData, "#11",
                               installer_testing::keep(std::vector<std::uint8_t>(
                                   static_cast<const std::uint8_t*>(png.getData()),
                                   static_cast<const std::uint8_t*>(png.getData()) + png.getDataSize())));
    EXPECT_EQ(selfTest(*window_, false), selfTestLayoutFailed);
}

TEST_F(WelcomeWindowTest, TheControlsFollowTheDesignAtEachScale) {
    for (const int dpi : selfTestDpis) {
        ASSERT_TRUE(layoutForDpi(*window_, dpi, PixelRect{0, 0, 1, 1}, true));
        EXPECT_EQ(window_->getWidth(), mulDiv(designWidth, dpi, 96));
        EXPECT_EQ(background.getWidth(), window_->getWidth());
        for (const auto& row : kControls) {
            // The expected rectangle is scaled from the window's actual size, not from the dpi, so
            // it includes any rounding already made in the window's width and height.
            const auto r = scaledRect(row.left, row.top, row.width, row.height, window_->getWidth(), window_->getHeight());
            EXPECT_EQ(window_->control(row.id)->getBounds(), juce::Rectangle<int>(r.left, r.top, r.width, r.height))
                << row.id << " at " << dpi;
        }
    }
}

TEST_F(WelcomeWindowTest, TabAndShiftTabGoRoundTheButtons) {
    showFocused();
    ASSERT_TRUE(window_->control(installButton)->hasKeyboardFocus(false));
    // The round starts after the Install button, which has the focus, and the fourth Tab must wrap
    // back to it.
    const int forward[] = {languageButton, minimiseButton, closeButton, installButton};
    for (const int id : forward) {
        EXPECT_TRUE(window_->keyPressed(juce::KeyPress(juce::KeyPress::tabKey)));
        EXPECT_TRUE(window_->control(id)->hasKeyboardFocus(false)) << id;
    }
    EXPECT_TRUE(keyboardCues);
    // From Install, one step back wraps the other way, to the close button.
    window_->keyPressed(juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_TRUE(window_->control(closeButton)->hasKeyboardFocus(false));
}

TEST_F(WelcomeWindowTest, EnterOnTheLanguageButtonOpensItsMenuAndEscapeCloses) {
    showFocused();
    window_->keyPressed(juce::KeyPress(juce::KeyPress::tabKey));
    ASSERT_TRUE(window_->control(languageButton)->hasKeyboardFocus(false));
    EXPECT_TRUE(window_->keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    // The key press returns while the menu is still open. dismissAllActiveMenus returns true only
    // if there was a menu to close, which proves that Enter opened one.
    EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus());

    window_->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(window_->exists());
}

TEST_F(WelcomeWindowTest, WhileBusyOnlyMinimisingWorks) {
    showFocused();
    setBusy(*window_, true);
    EXPECT_EQ(window_->controlText(installButton), juce::String::fromUTF8("Installing\u2026"));
    for (const int id : {installButton, languageButton, closeButton})
        EXPECT_FALSE(window_->control(id)->isEnabled()) << id;
    EXPECT_TRUE(window_->control(minimiseButton)->isEnabled());
    // Escape, the window's close request and the close command are three separate ways out, and
    // each must be refused while busy.
    EXPECT_FALSE(window_->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    window_->userTriedToCloseWindow();
    window_->command(closeButton);
    EXPECT_TRUE(window_->exists());

    // The busy Install button: amber inside its inset, the picture at its edge.
    const auto image = drawn(installButton, ItemState{});
    // At 96 dpi the inset is 3 pixels, so x = 6 lies inside the amber area, while the corner at 0,
    // 0 must still show the picture behind the button.
    EXPECT_EQ(rgb(image, 6, image.getHeight() / 2), amber);
    EXPECT_EQ(rgb(image, 0, 0), rgb(background, window_->control(installButton)->getX(),
                                    window_->control(installButton)->getY()));

    setBusy(*window_, false);
    EXPECT_EQ(window_->controlText(installButton), "Install");
    // The same request that was ignored above now closes the window, so it was the busy state that
    // held it back.
    window_->userTriedToCloseWindow();
    EXPECT_FALSE(window_->exists());
}

TEST_F(WelcomeWindowTest, MarksShowHoverPressAndFocusWithKeyboardCuesOnly) {
    ASSERT_TRUE(layoutForDpi(*window_, 192, PixelRect{0, 0, 1, 1}, true));
    auto* install = window_->control(installButton);
    // At 192 dpi the window is twice its design size, so the inset of 3 units becomes 6 pixels.
    const int inset = mulDiv(3, windowWidth, designWidth), insetY = mulDiv(3, windowHeight, designHeight);
    const int w = install->getWidth(), h = install->getHeight();
    const auto plain = drawn(installButton, ItemState{});

    // Focus without keyboard cues draws nothing; with them a frame.
    EXPECT_EQ(rgb(drawn(installButton, ItemState{true, false}), inset, h / 2), rgb(plain, inset, h / 2));
    keyboardCues = true;
    EXPECT_EQ(rgb(drawn(installButton, ItemState{true, false}), inset, h / 2), dark);
    keyboardCues = false;
    // A press draws the frame even with keyboard cues off.
    EXPECT_EQ(rgb(drawn(installButton, ItemState{false, true}), inset, h / 2), dark);

    // Hover: a bar two pixels thick (one design unit at 192 dpi) under the middle three fifths.
    hovered = install;
    const auto hover = drawn(installButton, ItemState{});
    // The last row inside the inset, where the hover bar must lie; the two rows checked from here
    // up are dark and the third is unchanged.
    const int bottom = h - insetY - 1;
    const int innerWidth = w - 2 * inset;
    EXPECT_EQ(rgb(hover, w / 2, bottom), dark);
    EXPECT_EQ(rgb(hover, w / 2, bottom - 1), dark);
    EXPECT_EQ(rgb(hover, w / 2, bottom - 2), rgb(plain, w / 2, bottom - 2));
    // The bar leaves one fifth free on each side. With an inner width of 100 it would start 20
    // pixels past the inset, and this checks the pixel just before it, at 19.
    EXPECT_EQ(rgb(hover, inset + innerWidth / 5 - 1, bottom), rgb(plain, inset + innerWidth / 5 - 1, bottom));

    // The other buttons mark in amber.
    hovered = window_->control(languageButton);
    const auto language = drawn(languageButton, ItemState{});
    EXPECT_EQ(rgb(language, language.getWidth() / 2, language.getHeight() - insetY - 1), amber);
}

TEST_F(WelcomeWindowTest, SwitchingTheLanguageChangesPictureAndTextsOnce) {
    // Copying a JUCE image shares its pixels, and comparing two images asks whether they share the
    // same data. Equal therefore means that the picture was not loaded again, and unequal that it
    // was replaced.
    const juce::Image english = background;
    switchLanguage(*window_, false);
    EXPECT_EQ(background, english) << "the current language changes nothing";
    switchLanguage(*window_, true);
    EXPECT_TRUE(french);
    EXPECT_NE(background, english);
    EXPECT_EQ(window_->controlText(languageButton), juce::String::fromUTF8("Langue, Fran\u00e7ais"));
    EXPECT_EQ(window_->controlText(installButton), "Installer");

    // A language whose picture cannot be read stays unchosen.
    platform::registerResource(platform::resourceRcData, "#11", installer_testing::keep({1, 2, 3}));
    switchLanguage(*window_, false);
    EXPECT_TRUE(french);
    EXPECT_EQ(window_->controlText(installButton), "Installer");
}

}  // namespace
