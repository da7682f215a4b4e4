// The signed-in program left alone, as it is composed: nothing in it keeps
// the framework asking the X server where the pointer is, only the focused
// editor's caret blinks, and its ticks rest until something is due or the
// window is shown, hidden or focused.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/look/editor_pointer_watch.h"
#include "app/look/resting_caret.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/shell/shell.h"
#include "tests/app/program/in_program_rig.h"

// Last: its macros (None, Bool, Status) would reach the framework's headers.
#include <X11/Xlib.h>

namespace {

using namespace torva::nexory;

class IdleProgramTest : public program_tests::InProgramTest {};

void eachCaret(juce::Component& c, const std::function<void(ui::RestingCaret&)>& f) {
    for (auto* child : c.getChildren()) {
        if (auto* caret = dynamic_cast<ui::RestingCaret*>(child)) f(*caret);
        eachCaret(*child, f);
    }
}

TEST_F(IdleProgramTest, NothingWatchesThePointerAndOnlyTheFocusedEditorBlinks) {
    if (ranInside()) return;
    startProgram();
    signIn();
    pump(500);
    EXPECT_EQ(ui::globalMouseListenerCount(), 0) << "a global mouse listener makes the framework ask for the pointer";
    auto* window = panel().getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    int carets = 0;
    eachCaret(*window, [&carets](ui::RestingCaret& caret) {
        ++carets;
        auto* editor = caret.findParentComponentOfClass<juce::TextEditor>();
        const bool focused = editor != nullptr && editor->hasKeyboardFocus(false);
        // A step of the blink rests the caret of an editor without the focus.
        caret.step();
        EXPECT_EQ(caret.blinking(), focused) << (editor != nullptr ? editor->getName() : juce::String("?"));
    });
    EXPECT_GT(carets, 1) << "the sign-in card's and the shell's editors";
}

// Both ticks sleep far past a second at rest, and what the panel's resting
// tick used to notice within its second is noticed as its event comes: the
// window hidden and shown again (the page shown meanwhile is noted as
// viewed), and the application coming to the front.
TEST_F(IdleProgramTest, TheRestingTicksSleepAndTheWindowWakesThem) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& p = panel();
    const auto resting = [&] {
        return p.getTimerInterval() > NexoryPanel::restingTickMs && shell().getTimerInterval() > ui::Shell::restingTickMs;
    };
    ASSERT_TRUE(pumpUntil(resting, 20000)) << p.getTimerInterval() << " " << shell().getTimerInterval();
    EXPECT_EQ(p.getTimerInterval(), NexoryPanel::longRestMs) << "the next reading and inbox read are minutes off";
    EXPECT_LE(shell().getTimerInterval(), ui::Shell::longRestMs);

    // Counting as a user who said yes, and hearing what is noted.
    const auto counting = p.usageCounting;
    p.usageCounting = [] { return true; };
    std::vector<std::string> noted;
    const auto screen = usage::hooks().screen;
    ASSERT_TRUE(screen) << "the program notes page views";
    usage::hooks().screen = [&noted, screen](const std::string& name) {
        noted.push_back(name);
        screen(name);
    };

    auto* window = dynamic_cast<NexoryApplication::Window*>(p.getTopLevelComponent());
    ASSERT_NE(window, nullptr);
    window->setVisible(false);
    pump(100);
    shell().show(ui::Page::library, {});
    pump(100);
    EXPECT_TRUE(noted.empty()) << "a page shown in a hidden window is not viewed";
    ASSERT_TRUE(resting()) << "nothing brings the tick back but the window";
    app().showWindow();
    EXPECT_TRUE(pumpUntil([&] { return !noted.empty(); }, 500)) << "noted as the window shows, not at a resting tick";
    EXPECT_EQ(noted, std::vector<std::string>{"library"});

    // The focus taken away and given back through the X server.
    int fronts = 0;
    const auto onForeground = p.onForeground;
    p.onForeground = [&fronts, onForeground] {
        ++fronts;
        if (onForeground) onForeground();
    };
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const auto handle = reinterpret_cast<::Window>(window->getPeer()->getNativeHandle());
    const auto focusOn = [x](::Window w) {
        XSetInputFocus(x, w, RevertToParent, CurrentTime);
        XSync(x, False);
    };
    // The framework counts a focus it was given while asking: given to the
    // root and back first, the window's own focus is counted before it goes.
    focusOn(DefaultRootWindow(x));
    pump(200);
    focusOn(handle);
    pump(200);
    focusOn(DefaultRootWindow(x));
    ASSERT_TRUE(pumpUntil([] { return !juce::Process::isForegroundProcess(); }, 5000));
    pump(100);
    ASSERT_TRUE(pumpUntil(resting, 5000));
    fronts = 0;
    focusOn(handle);
    EXPECT_TRUE(pumpUntil([&] { return fronts > 0; }, 500)) << "in front as the focus comes, not at a resting tick";
    EXPECT_EQ(fronts, 1);
    XCloseDisplay(x);
    p.onForeground = onForeground;
    p.usageCounting = counting;
    usage::hooks().screen = screen;
}

}  // namespace
