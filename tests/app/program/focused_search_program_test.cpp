// The shell goes while its search field holds the keyboard, in the program
// as it is composed: at a sign-out, which replaces the shell, and at the
// quit the notification area's menu asks, which takes the window down. The
// field's focus loss posts a message that holds a reference to it; the
// shell must not take that reference's count down a second time as its
// members go. The program runs with freed memory overwritten at once, so a
// message left holding freed memory crashes it rather than reading what
// happened to stay there.
#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/shell/shell.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

constexpr const char* phaseVariable = "NEXORY_TEST_PHASE";

class FocusedSearchProgramTest : public program_tests::InProgramTest {
protected:
    static std::string phase() {
        const char* value = std::getenv(phaseVariable);
        return value != nullptr ? value : "";
    }

    // Outside: the program run for one road; it must end its test passed.
    void runRoad(const std::string& road) {
        const auto outcome = runInside(std::chrono::seconds(150), {{phaseVariable, road},
                                                                   {"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0"},
                                                                   {"MALLOC_PERTURB_", "165"}});
        EXPECT_FALSE(outcome.killed) << road << ": the program did not end\n" << outcome.output;
        EXPECT_EQ(outcome.exitCode, 0) << road << "\n" << program_tests::endedBy(outcome) << outcome.output;
        EXPECT_NE(outcome.output.find("[  PASSED  ] 1 test"), std::string::npos) << road << "\n" << outcome.output;
    }

    // A key as the window's native events hand it over: to the component
    // that holds the keyboard, through every key listener on the way.
    void press(const juce::KeyPress& key) {
        auto* peer = app().mainWindow()->getPeer();
        ASSERT_NE(peer, nullptr);
        peer->handleKeyPress(key);
        pump(30);
    }

    // Ctrl+K, then "pulse" typed into the search field.
    void searchTyped() {
        auto& window = *app().mainWindow();
        window.toFront(true);
        ASSERT_TRUE(pumpUntil([&] { return window.getPeer() != nullptr && window.getPeer()->isFocused(); }, 5000))
            << "the main window holds the keyboard";
        press(juce::KeyPress('k', juce::ModifierKeys::ctrlModifier, 0));
        auto& field = shell().searchField();
        ASSERT_TRUE(pumpUntil([&] { return field.isShowing() && field.hasKeyboardFocus(false); }, 5000))
            << "Ctrl+K opens the search field with the keyboard";
        for (const char c : std::string("pulse")) press(juce::KeyPress(c, 0, c));
        ASSERT_TRUE(pumpUntil([&] { return shell().currentSession().search == "pulse"; }, 5000))
            << field.getText();
        ASSERT_TRUE(field.hasKeyboardFocus(false));
    }
};

TEST_F(FocusedSearchProgramTest, TheShellGoesWhileItsSearchFieldHoldsTheKeyboard) {
    if (!inside()) {
        runRoad("sign-out");
        runRoad("quit");
        return;
    }
    startProgram();
    signIn();
    searchTyped();
    if (phase() == "sign-out") {
        // As the account menu's item does; the reading that follows replaces the shell.
        juce::Component::SafePointer<ui::Shell> before(&shell());
        shell().actions.signOut();
        ASSERT_TRUE(pumpUntil([&] { return !panel().isAccountKnown() && before == nullptr; }))
            << "signed out, the shell gone";
        // The field's focus-loss message runs now, with the field gone.
        pump(500);
        EXPECT_FALSE(panel().isAccountKnown());
    } else {
        // Quit, as the notification area's menu asks it, with the field
        // focused: the window and the shell go in the shutdown; the loop
        // then runs what they left posted.
        ASSERT_EQ(phase(), "quit");
    }
}

}  // namespace
