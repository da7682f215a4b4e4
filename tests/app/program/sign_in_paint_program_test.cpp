// The shell's first paint after a sign-in, as the program composes it: the
// backdrop it draws was made while the agent answered, for the size the
// window then gives the shell, and a window resized by hand still has its
// new size made ahead; the new native window is drawn whole once.
#include <gtest/gtest.h>

#include "app/look/drawing.h"
#include "app/look/paint_ahead.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "framework/resting_peer.h"
#include "support/temp_machine.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

// Every catalogue page of the store takes a while, as on a slow network:
// whatever is made while the agent answers is done by then.
class SignInPaintProgramTest : public program_tests::InProgramTest {
protected:
    void startStore() override {
        InProgramTest::startStore();
        juce::var document = program_tests::sampleCatalogue();
        document.getDynamicObject()->setProperty("pageDelayMs", 600);
        serveCatalogue(document);
    }
};

TEST_F(SignInPaintProgramTest, TheShellsFirstPaintTakesTheBackdropMadeWhileSigningIn) {
    if (ranInside()) return;
    startProgram();
    const int takenBefore = ui::backdropsTakenAhead();
    signIn();
    auto& s = shell();
    ASSERT_TRUE(pumpUntil([&] { return s.isShowing() && ui::backdropsTakenAhead() > takenBefore; }, 5000))
        << "the shell's first paint at " << s.getWidth() << "x" << s.getHeight() << " drew a backdrop of its own";
    EXPECT_EQ(ui::backdropsTakenAhead(), takenBefore + 1);

    auto* window = s.getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    const int taken = ui::backdropsTakenAhead();
    window->setSize(window->getWidth() - 60, window->getHeight() - 40);
    const int width = s.getWidth(), height = s.getHeight();
    const float scale = ui::paintScaleOf(s);
    EXPECT_TRUE(pumpUntil([&] { return ui::backdropReadyAhead(width, height, scale) || ui::backdropsTakenAhead() > taken; },
                          5000))
        << "no backdrop made ahead for " << width << "x" << height << " after a resize by hand";
}

// A start signed in: the status reading opens the shell, and the backdrop
// of the shell's size is asked as soon as the reading is applied, while the
// shell is built: the window's layout that makes the shell's native window
// (and paints it at once) finds it asked already.
TEST_F(SignInPaintProgramTest, AStartSignedInAsksTheShellsBackdropBeforeItsWindowIsPlaced) {
    if (ranInside()) return;
    startProgram();
    signIn();
    startAgain();
    ui::forgetBackdrops();  // a new process keeps none
    auto& p = panel();
    auto& window = *p.getTopLevelComponent();
    int askedInLayout = -1;
    const auto layout = p.onLayout;
    ASSERT_TRUE(layout);
    p.onLayout = [&] {
        const bool opening = p.shellShown() && window.getWidth() < 1000;
        const int before = ui::backdropsAskedAhead();
        layout();
        if (opening && askedInLayout < 0) askedInLayout = ui::backdropsAskedAhead() - before;
    };
    ASSERT_TRUE(pumpUntil([&] { return p.shellShown() && shell().isShowing(); }, 20000)) << "started signed in";
    EXPECT_EQ(askedInLayout, 0) << "the window's layout had to ask for the shell's backdrop itself";
    p.onLayout = layout;
}

// The shell's native window is made and drawn at its size at once. Being
// told it has the keyboard and is active, just after, draws nothing again:
// neither the whole window (what the focus rings would repaint) nor the
// frame's edges (which look the same active or not).
TEST_F(SignInPaintProgramTest, TheShellsNewWindowIsDrawnWholeOnceAndItsFrameEdgesNotAgain) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    ASSERT_TRUE(pumpUntil([&] { return s.isShowing(); }, 5000));
    auto* window = s.getTopLevelComponent();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return window->hasKeyboardFocus(true) && window->getPeer() != nullptr; }, 5000))
        << "the shell's window never took the keyboard";
    pump(1500);
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    const auto whole = window->getLocalBounds();
    auto* frame = dynamic_cast<juce::ResizableWindow*>(window);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->getContentComponent(), nullptr);
    const auto content = frame->getContentComponent()->getBoundsInParent();
    ASSERT_NE(content, whole) << "no frame around the shell";
    int wholes = 0;
    std::vector<juce::Rectangle<int>> edges;
    for (const auto& area : ui::restingPeerRepaints(*peer)) {
        if (area.contains(whole)) ++wholes;
        if (!area.intersects(content)) edges.push_back(area);
    }
    // The X server's exposure of the newly shown window asks for it whole
    // once more (the paint may take both at once); anything past that is ours.
    EXPECT_LE(wholes, 2) << "the shell's window was asked to be drawn whole " << wholes << " times";
    EXPECT_TRUE(edges.empty()) << edges.size() << " repaints of the frame's edges, the first "
                               << (edges.empty() ? juce::String() : edges.front().toString());
}

}  // namespace
