// The signed-in program left alone, as it is composed: nothing in it keeps
// the framework asking the X server where the pointer is, only the focused
// editor's caret blinks, and its ticks rest until something is due or the
// window is shown, hidden or focused.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/look/editor_pointer_watch.h"
#include "framework/resting_peer.h"
#include "app/look/reduced_motion.h"
#include "app/look/resting_caret.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/reports/usage/usage_hooks.h"
#include "app/shell/shell.h"
#include "tests/app/program/in_program_rig.h"

// Last: its macros (None, Bool, Status) would reach the framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// A square of one colour in a corner of the window, counting its paints.
struct Swatch : juce::Component {
    void paint(juce::Graphics& g) override {
        ++paints;
        g.fillAll(colour);
    }
    juce::Colour colour{0xff00c000};
    int paints = 0;
};

// What the X server holds at a point of a window: 0xRRGGBB.
unsigned long pixelAt(Display* x, ::Window w, juce::Point<int> at) {
    XImage* image = XGetImage(x, w, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return ~0ul;
    const auto pixel = XGetPixel(image, 0, 0) & 0xffffffu;
    XDestroyImage(image);
    return pixel;
}

bool everyWindowRests() {
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (ui::vBlankTimerRunning(*juce::ComponentPeer::getPeer(i))) return false;
    return true;
}

bool everyBufferLetGo() {
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (ui::restingPeerHoldsBuffer(*juce::ComponentPeer::getPeer(i))) return false;
    return true;
}

// At rest no window keeps the display-rate timer (and with it the
// framework's timer thread and the message thread) waking; a repaint, the X
// server's exposure of the window and a running animation still reach the
// screen, the animation at the display's rate.
TEST_F(IdleProgramTest, TheWindowsStopTheDisplayTimerAtRestAndStillPaint) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto* window = panel().getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_GE(ui::restingPeerTicks(*peer), 0) << "the main window is a resting one";

    Swatch swatch;
    swatch.setBounds(window->getWidth() - 60, window->getHeight() - 60, 20, 20);
    window->addAndMakeVisible(swatch);
    ASSERT_TRUE(pumpUntil([] { return everyWindowRests() && everyBufferLetGo(); }, 90000))
        << "the shell settles, and its back buffer is let go";
    const int restingTicks = ui::restingPeerTicks(*peer);
    pump(1000);
    EXPECT_EQ(ui::restingPeerTicks(*peer), restingTicks) << "no display tick at rest";

    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const auto handle = reinterpret_cast<::Window>(peer->getNativeHandle());
    const auto scale = peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor();
    const auto at = (swatch.getBounds().getCentre().toDouble() * scale).roundToInt();
    const auto shows = [&](unsigned long rgb) {
        return pumpUntil([&] { return pixelAt(x, handle, at) == rgb; }, 2000);
    };
    EXPECT_TRUE(shows(0x00c000u)) << std::hex << pixelAt(x, handle, at);

    // A repaint after rest.
    swatch.colour = juce::Colour(0xffc000c0);
    swatch.repaint();
    EXPECT_TRUE(shows(0xc000c0u)) << "a repaint after rest is drawn: " << std::hex << pixelAt(x, handle, at);

    // Drawn over from outside, then exposed: the server's exposure repaints it.
    ASSERT_TRUE(pumpUntil(everyWindowRests, 10000));
    GC gc = XCreateGC(x, handle, 0, nullptr);
    XSetForeground(x, gc, 0x000000u);
    XFillRectangle(x, handle, gc, at.x - 5, at.y - 5, 10, 10);
    XFreeGC(x, gc);
    XSync(x, False);
    ASSERT_EQ(pixelAt(x, handle, at), 0x000000u);
    XClearArea(x, handle, at.x - 5, at.y - 5, 10, 10, True);
    XSync(x, False);
    EXPECT_TRUE(shows(0xc000c0u)) << "an exposure after rest is drawn: " << std::hex << pixelAt(x, handle, at);
    XCloseDisplay(x);

    // An animation of 50 frames a second for a second, from rest.
    ASSERT_TRUE(pumpUntil(everyWindowRests, 10000));
    struct Frames : juce::Timer {
        Swatch* swatch = nullptr;
        int frames = 0;
        void timerCallback() override {
            ++frames;
            swatch->colour = swatch->colour == juce::Colour(0xffc000c0) ? juce::Colour(0xff00c000) : juce::Colour(0xffc000c0);
            swatch->repaint();
        }
    } frames;
    frames.swatch = &swatch;
    const int paintsBefore = swatch.paints;
    const int ticksBefore = ui::restingPeerTicks(*peer);
    frames.startTimerHz(50);
    pump(1000);
    frames.stopTimer();
    const int paints = swatch.paints - paintsBefore;
    const int ticks = ui::restingPeerTicks(*peer) - ticksBefore;
    EXPECT_GE(paints, frames.frames * 8 / 10) << frames.frames << " frames asked for";
    EXPECT_GE(ticks, 60) << "the display timer runs through the animation";
    window->removeChildComponent(&swatch);
}

// A paint drawn, the window rests at once instead of ticking at the
// display's rate until its back buffer goes; the buffer still goes when the
// framework lets it go, a few seconds after its last use.
TEST_F(IdleProgramTest, AWindowRestsOnceItsPaintIsDrawnAndItsBufferStillGoes) {
    if (ranInside()) return;
    startProgram();
    signIn();
    // Nothing on the page moves by itself meanwhile.
    reducedMotionHook() = [] { return true; };
    auto* window = panel().getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    Swatch swatch;
    swatch.setBounds(window->getWidth() - 60, window->getHeight() - 60, 20, 20);
    window->addAndMakeVisible(swatch);
    ASSERT_TRUE(pumpUntil([] { return everyWindowRests() && everyBufferLetGo(); }, 90000));

    swatch.colour = juce::Colour(0xffc000c0);
    const int paints = swatch.paints;
    swatch.repaint();
    ASSERT_TRUE(pumpUntil([&] { return swatch.paints > paints; }, 2000));
    const int ticks = ui::restingPeerTicks(*peer);
    EXPECT_TRUE(pumpUntil(everyWindowRests, 500)) << "the display timer ticks on after the paint";
    EXPECT_TRUE(ui::restingPeerHoldsBuffer(*peer)) << "kept a while for a paint to come";
    EXPECT_TRUE(pumpUntil(everyBufferLetGo, 4500)) << "the back buffer is kept for good";
    EXPECT_LE(ui::restingPeerTicks(*peer) - ticks, 5) << "the display ticked while the buffer waited to go";
    window->removeChildComponent(&swatch);
}

}  // namespace
