// The shell's new native window as the program composes it: its first paint
// draws into a back buffer made (its pages touched) while the agent
// answered, a buffer that does not fit or a sign-in that fails drops it, the
// card's window's buffer is let go only after that first paint; a
// paint is cleared once (by the framework, not again by the look); the
// fills under the opaque shell, and the shell's own under its opaque
// backdrop, are left out of the window's paint with the same pixels drawn;
// a page switch is drawn at once, and after a rest into a whole buffer made
// while the pointer came to the bar (with the pointer away, a small repaint
// gets a buffer of its own size); a catalogue page's first visit after a
// rest finds its covers' copies made on the picture loader's workers.
#include <sys/resource.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/look/device_copy.h"
#include "app/look/look_and_feel.h"
#include "app/look/tokens.h"
#include "app/pages/pictures/catalogue_images.h"
#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/shell/shell.h"
#include "framework/back_buffers.h"
#include "framework/resting_peer.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;
using Found = ui::FirstPaintBuffer;

class ShellWindowPaintProgramTest : public program_tests::InProgramTest {
protected:
    juce::Component& shellWindow() {
        auto* window = shell().getTopLevelComponent();
        EXPECT_NE(window, nullptr);
        return *window;
    }
    // The pointer moved over the window's middle (or away from it), as the
    // program hears of it.
    bool pointerOver(juce::Component& window, bool over) {
        const auto bounds = window.getScreenBounds();
        juce::Desktop::setMousePosition(over ? bounds.getCentre() : bounds.getBottomRight() + juce::Point<int>(40, 40));
        return pumpUntil(
            [&] {
                const auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
                return (under != nullptr && (under == &window || window.isParentOf(under))) == over;
            },
            3000);
    }
};

// A later sign-in, then a start that the reading signs in: the buffer is
// made while the agent answers, or while the shell is built.
TEST_F(ShellWindowPaintProgramTest, TheShellsFirstPaintDrawsIntoTheBufferMadeWhileSigningIn) {
    if (ranInside()) return;
    startProgram();
    signIn();
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "a start signed in" : "a sign-in");
        if (started) {
            startAgain();
            ASSERT_TRUE(pumpUntil([&] { return panel().shellShown() && shell().isShowing(); }, 20000));
        }
        auto* peer = shellWindow().getPeer();
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(ui::firstPaintBuffer(*peer), Found::madeAhead);
        EXPECT_FALSE(ui::backBufferWaiting());
    }
}

// The shared-memory segments this process has mapped (the native windows'
// back buffers), by their ids.
std::set<std::string> segmentsMapped() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> ids;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("SYSV") == std::string::npos) continue;
        std::istringstream fields(line);
        std::string range, mode, offset, device, id;
        fields >> range >> mode >> offset >> device >> id;
        ids.insert(id);
    }
    return ids;
}

// The bytes of shared memory this process has mapped.
long bytesMapped() {
    std::ifstream maps("/proc/self/maps");
    long total = 0;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("SYSV") == std::string::npos) continue;
        const auto dash = line.find('-'), space = line.find(' ');
        total += static_cast<long>(std::stoul(line.substr(dash + 1, space - dash - 1), nullptr, 16) -
                                   std::stoul(line.substr(0, dash), nullptr, 16));
    }
    return total;
}

// The card's native window goes as the shell's is made and painted in its
// place: its back buffer is let go (unmapped) after that paint, not before.
TEST_F(ShellWindowPaintProgramTest, TheCardsBufferIsLetGoAfterTheShellsFirstPaint) {
    if (ranInside()) return;
    startProgram();
    auto& p = panel();
    auto* window = app().mainWindow();
    ASSERT_TRUE(pumpUntil([&] { return p.firstReadDone() && !p.busy() && !p.isAccountKnown(); }));
    std::set<std::string> beforeLayout, atFirstPaint;
    const auto layout = p.onLayout;
    ASSERT_TRUE(layout);
    p.onLayout = [&] {
        const bool opening = p.shellShown() && window->consoleMode() && beforeLayout.empty();
        if (opening) beforeLayout = segmentsMapped();
        layout();
        if (opening) atFirstPaint = segmentsMapped();
    };
    signIn();
    p.onLayout = layout;
    ASSERT_FALSE(beforeLayout.empty()) << "the window never took the shell's face with a buffer";
    auto* peer = shellWindow().getPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(ui::firstPaintBuffer(*peer), Found::madeAhead);
    for (const auto& id : beforeLayout)
        EXPECT_EQ(atFirstPaint.count(id), 1u) << "segment " << id << " let go before the shell's window was painted";
    const auto cardsGone = [&] {
        const auto now = segmentsMapped();
        for (const auto& id : beforeLayout)
            if (now.count(id) == 0) return true;
        return false;
    };
    EXPECT_TRUE(pumpUntil(cardsGone, 2000)) << "the card's buffer is kept under the shell";
}

// A refused password: nothing of the shell's window is kept. A buffer of
// another size than the next native window's (here, far bigger than the
// card's) is not taken: the window makes its own.
TEST_F(ShellWindowPaintProgramTest, ARefusedSignInOrAWindowOfAnotherSizeDropsTheBuffer) {
    if (ranInside()) return;
    startProgram();
    auto& p = panel();
    ASSERT_TRUE(pumpUntil([&] { return p.firstReadDone() && !p.busy() && !p.isAccountKnown(); }));
    p.chooseSignIn("password");
    p.emailEditor.setText(juce::String(account.email));
    p.passwordEditor.setText("not-" + juce::String(account.password));
    p.passwordSignIn();
    EXPECT_TRUE(ui::backBufferWaiting()) << "made while the agent answers";
    ASSERT_TRUE(pumpUntil([&] { return !p.busy() && !p.loginPending(); }, 20000));
    EXPECT_FALSE(p.isAccountKnown());
    EXPECT_FALSE(ui::backBufferWaiting()) << "kept after the refusal";

    signIn();
    juce::Component::SafePointer<ui::Shell> before(&shell());
    auto* window = app().mainWindow();
    ASSERT_NE(window, nullptr);
    ui::prepareBackBuffer(*window, 2000, 1500, true);
    ASSERT_TRUE(ui::backBufferWaiting());
    shell().actions.signOut();
    ASSERT_TRUE(pumpUntil([&] { return !p.isAccountKnown() && before == nullptr && window->consoleMode(); }))
        << "signed out, the card";
    ASSERT_TRUE(pumpUntil([&] { return window->getPeer() != nullptr && window->isShowing(); }));
    EXPECT_FALSE(ui::backBufferWaiting());
    ASSERT_TRUE(pumpUntil([&] { return ui::firstPaintBuffer(*window->getPeer()) != Found::notYet; }, 5000));
    EXPECT_EQ(ui::firstPaintBuffer(*window->getPeer()), Found::madeThen);
}

// The framework clears what a window paints (it paints with alpha here):
// the look clears nothing more. A picture of the program's own that the
// framework never cleared is still cleared where it is painted.
TEST_F(ShellWindowPaintProgramTest, APaintIsClearedOnceWhereTheFrameworkClearsIt) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& window = shellWindow();
    pump(500);
    const int wipedBefore = console::LookAndFeel::areasWiped();
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    const int asked = static_cast<int>(ui::restingPeerRepaints(*peer).size());
    window.repaint();
    ASSERT_TRUE(pumpUntil([&] { return static_cast<int>(ui::restingPeerRepaints(*peer).size()) > asked; }, 2000));
    pump(300);
    EXPECT_EQ(console::LookAndFeel::areasWiped(), wipedBefore) << "the window's paint was cleared twice";

    juce::Image own(juce::Image::ARGB, 40, 30, false, juce::SoftwareImageType());
    own.clear(own.getBounds(), juce::Colours::red);
    const juce::RectangleList<int> clip(juce::Rectangle<int>(10, 5, 20, 10));
    {
        auto context = window.getLookAndFeel().createGraphicsContext(own, {}, clip);
        (void)context;
    }
    EXPECT_EQ(own.getPixelAt(15, 10).getAlpha(), 0) << "a picture the framework did not clear";
    EXPECT_EQ(own.getPixelAt(2, 2), juce::Colours::red) << "outside the areas painted";
    EXPECT_GT(console::LookAndFeel::areasWiped(), wipedBefore);
}

// Records the areas a paint leaves out of the clip.
class ExclusionRecorder final : public juce::LowLevelGraphicsSoftwareRenderer {
public:
    explicit ExclusionRecorder(const juce::Image& image) : LowLevelGraphicsSoftwareRenderer(image) {}
    void excludeClipRectangle(const juce::Rectangle<int>& area) override {
        excluded.push_back(area);
        LowLevelGraphicsSoftwareRenderer::excludeClipRectangle(area);
    }
    std::vector<juce::Rectangle<int>> excluded;
};

// Records the fills of one colour over an area at least the given one.
class FillRecorder final : public juce::LowLevelGraphicsSoftwareRenderer {
public:
    FillRecorder(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
        : LowLevelGraphicsSoftwareRenderer(image), colour_(colour), area_(area) {}
    void setFill(const juce::FillType& fill) override {
        filling_ = fill.isColour() && fill.colour == colour_;
        LowLevelGraphicsSoftwareRenderer::setFill(fill);
    }
    void fillRect(const juce::Rectangle<int>& r, bool replace) override {
        if (filling_ && r.contains(area_)) ++fills;
        LowLevelGraphicsSoftwareRenderer::fillRect(r, replace);
    }
    void fillRect(const juce::Rectangle<float>& r) override {
        if (filling_ && r.contains(area_.toFloat())) ++fills;
        LowLevelGraphicsSoftwareRenderer::fillRect(r);
    }
    int fills = 0;

private:
    juce::Colour colour_;
    juce::Rectangle<int> area_;
    bool filling_ = false;
};

// The shell covers the panel and the window's content area: neither the
// window's fill nor the panel's paint draws there, and the window's pixels
// are those drawn with the shell taken for see-through.
TEST_F(ShellWindowPaintProgramTest, TheFillsUnderTheShellAreLeftOutWithTheSamePixels) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    auto& window = shellWindow();
    pump(500);
    const auto shellArea = window.getLocalArea(&s, s.getLocalBounds());

    const auto draw = [&](std::vector<juce::Rectangle<int>>* excluded) {
        juce::Image picture(juce::Image::ARGB, window.getWidth(), window.getHeight(), true, juce::SoftwareImageType());
        ExclusionRecorder recorder(picture);
        {
            juce::Graphics g(recorder);
            window.paintEntireComponent(g, true);
        }
        if (excluded != nullptr) *excluded = recorder.excluded;
        return picture;
    };
    const auto shellExclusions = [&](const std::vector<juce::Rectangle<int>>& excluded) {
        int count = 0;
        for (const auto& area : excluded)
            if (area == shellArea || area == s.getLocalBounds()) ++count;
        return count;
    };
    std::vector<juce::Rectangle<int>> asShown, asSeeThrough;
    const auto opaque = draw(&asShown);
    const bool wasOpaque = s.isOpaque();
    s.setOpaque(false);
    const auto seeThrough = draw(&asSeeThrough);
    s.setOpaque(wasOpaque);
    EXPECT_GE(shellExclusions(asShown), shellExclusions(asSeeThrough) + 2)
        << "the window's fill and the panel's paint both leave the shell out";
    int differ = 0;
    for (int y = 0; y < opaque.getHeight(); ++y)
        for (int x = 0; x < opaque.getWidth(); ++x)
            if (opaque.getPixelAt(x, y) != seeThrough.getPixelAt(x, y)) ++differ;
    EXPECT_EQ(differ, 0) << "pixels differ between the opaque shell and the see-through one";
}

// The shell's backdrop is drawn from an opaque picture that holds the
// window colour: the shell paints no fill of that colour under it, and its
// pixels are those it drew over such a fill.
TEST_F(ShellWindowPaintProgramTest, TheShellPaintsNoFillUnderItsOpaqueBackdrop) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    pump(500);
    const auto app = appearance::colours().app;
    const auto draw = [&](bool filledFirst, int* fills) {
        juce::Image picture(juce::Image::ARGB, s.getWidth(), s.getHeight(), true, juce::SoftwareImageType());
        if (filledFirst) picture.clear(picture.getBounds(), app);
        FillRecorder recorder(picture, app, s.getLocalBounds());
        {
            juce::Graphics g(recorder);
            s.paintEntireComponent(g, true);
        }
        if (fills != nullptr) *fills = recorder.fills;
        return picture;
    };
    int fills = -1;
    const auto alone = draw(false, &fills);
    EXPECT_EQ(fills, 0) << "the shell filled itself with the window colour under its backdrop";
    const auto over = draw(true, nullptr);
    int differ = 0;
    for (int y = 0; y < alone.getHeight(); ++y)
        for (int x = 0; x < alone.getWidth(); ++x)
            if (alone.getPixelAt(x, y) != over.getPixelAt(x, y)) ++differ;
    EXPECT_EQ(differ, 0) << "pixels the backdrop left uncovered";
}

// The minor page faults of the calling thread so far.
long faultsOfThisThread() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// A page switch is drawn as it is asked, not at the window's next display
// tick; after a rest, the repaint that comes before it (a hover in the bar)
// has a whole back buffer made meanwhile, so the switch's paint faults in no
// fresh buffer of its own on the message thread.
TEST_F(ShellWindowPaintProgramTest, APageSwitchIsDrawnAtOnceIntoABufferMadeBeforeIt) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    auto& window = shellWindow();
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    pump(500);
    for (const auto page : {ui::Page::account, ui::Page::home}) {
        s.show(page, {});
        EXPECT_FALSE(ui::repaintPending(*peer)) << "the switch waits for a display tick";
        pump(300);
    }

    // At rest the window lets its buffer go (unmapped). The pointer comes to
    // the bar.
    ASSERT_TRUE(pointerOver(window, true));
    ASSERT_TRUE(pumpUntil([] { return segmentsMapped().empty(); }, 8000)) << "the buffer is kept at rest";
    const int taken = ui::wholeBuffersTaken(*peer);
    s.repaint(0, 0, 40, 20);
    pump(300);
    EXPECT_EQ(ui::wholeBuffersTaken(*peer), taken + 1);
    const long pages = static_cast<long>(peer->getBounds().getWidth()) * peer->getBounds().getHeight() * 4 / 4096;
    const long before = faultsOfThisThread();
    s.show(ui::Page::account, {});
    ASSERT_TRUE(pumpUntil([&] { return !ui::repaintPending(*peer); }, 2000));
    EXPECT_LT(faultsOfThisThread() - before, pages / 3) << "the switch faulted in a buffer of " << pages << " pages";
}

// With the pointer away from the window, a small repaint after a rest (an
// animation's frame) gets a buffer of its own size from the framework, not
// a whole one made meanwhile: no page is asked without the pointer coming
// over the window first.
TEST_F(ShellWindowPaintProgramTest, ASmallRepaintWithThePointerAwayGetsABufferOfItsOwnSize) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    auto& window = shellWindow();
    auto* peer = window.getPeer();
    ASSERT_NE(peer, nullptr);
    ASSERT_TRUE(pointerOver(window, false));
    ASSERT_TRUE(pumpUntil([] { return segmentsMapped().empty(); }, 8000)) << "the buffer is kept at rest";
    const int taken = ui::wholeBuffersTaken(*peer);
    s.repaint(0, 0, 40, 20);
    ASSERT_TRUE(pumpUntil([&] { return !ui::repaintPending(*peer); }, 2000));
    pump(300);
    EXPECT_EQ(ui::wholeBuffersTaken(*peer), taken) << "a whole buffer was made for a small repaint";
    EXPECT_FALSE(ui::backBufferWaiting());
    const long whole = static_cast<long>(peer->getBounds().getWidth()) * peer->getBounds().getHeight() * 4;
    EXPECT_LT(bytesMapped(), whole / 8) << "the buffer mapped is not the repaint's size";
}

// Once the page shown has rested, the catalogue pages one click away have
// been drawn ahead: the first visit of each paints its covers from copies
// made on the picture loader's workers, and copies none on the message thread.
TEST_F(ShellWindowPaintProgramTest, AFirstVisitAfterARestCopiesNoCoverOnTheMessageThread) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& s = shell();
    auto* peer = shellWindow().getPeer();
    ASSERT_NE(peer, nullptr);
    const auto images = s.currentSession().images;
    ASSERT_NE(images, nullptr);
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto& product : s.currentSession().products)
            if (images->stateOf(product.field("coverPath")) == ui::CatalogueImages::queued) return false;
        return true;
    })) << "the covers arrive";
    for (const auto target : {ui::Page::plugins, ui::Page::library}) {
        // The page before rests (the pictures the last visit asked for came meanwhile).
        pump(4000);
        ASSERT_TRUE(pumpUntil([&] { return images->copiesWaiting() == 0; }, 5000));
        const long copies = ui::deviceCopiesMadeOnMessageThread();
        s.show(target, {});
        ASSERT_TRUE(pumpUntil([&] { return !ui::repaintPending(*peer); }, 2000));
        EXPECT_EQ(ui::deviceCopiesMadeOnMessageThread() - copies, 0) << "page " << static_cast<int>(target);
    }
}

}  // namespace
