// Tab from the main window itself, in the program as it is composed: the
// window holds the keys while nothing inside does (after a sign-in, after a
// click on nothing), and the framework moves the focus only among siblings,
// which a window has none of.
#include <gtest/gtest.h>

#include "app/look/focus_rings.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/shell/shell.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class WindowTabProgramTest : public program_tests::InProgramTest {
protected:
    void press(const juce::KeyPress& key) {
        auto* peer = app().mainWindow()->getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleKeyPress(key);
        pump(30);
    }
};

TEST_F(WindowTabProgramTest, TabFromTheWindowGivesTheKeysToAControlWithItsRing) {
    if (!inside()) {
        EXPECT_TRUE(ranInside());
        return;
    }
    startProgram();
    signIn();
    auto& window = *app().mainWindow();
    window.toFront(true);
    ASSERT_TRUE(pumpUntil([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 5000));
    for (const bool back : {false, true}) {
        SCOPED_TRACE(back ? "Shift+Tab" : "Tab");
        // Nothing inside holds the keys, as after a click on the page's
        // ground: the window takes them back.
        ui::setKeysMoveFocus(false);
        juce::Component::unfocusAllComponents();
        ASSERT_TRUE(pumpUntil([&] {
            window.grabKeyboardFocus();
            return window.hasKeyboardFocus(false);
        }, 5000));
        press(juce::KeyPress(juce::KeyPress::tabKey, back ? juce::ModifierKeys::shiftModifier : 0, 0));
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE(focused, nullptr);
        EXPECT_NE(focused, &window) << "the keys stayed with the window";
        EXPECT_TRUE(window.isParentOf(focused));
        EXPECT_TRUE(focused->isShowing()) << focused->getName();
        EXPECT_TRUE(ui::showsFocusRing(*focused)) << focused->getName();
        // The next Tab goes on inside, as the framework moves it.
        press(juce::KeyPress(juce::KeyPress::tabKey, back ? juce::ModifierKeys::shiftModifier : 0, 0));
        auto* next = juce::Component::getCurrentlyFocusedComponent();
        EXPECT_NE(next, focused);
        EXPECT_TRUE(next != nullptr && window.isParentOf(next));
    }
}

}  // namespace
