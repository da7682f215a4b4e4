// A turn of the home page's hero in the program's window, as the rotation
// makes it: what it asks the window to draw, and what the window shows
// once the new slide has faded in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/look/ui_clock.h"
#include "app/pages/home/home_page.h"
#include "app/shell/shell.h"
#include "framework/resting_peer.h"
#include "tests/app/program/in_program_rig.h"

// Last: its macros (None, Bool, Status) would reach the framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace torva::nexory;

bool everyWindowRests() {
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (ui::vBlankTimerRunning(*juce::ComponentPeer::getPeer(i))) return false;
    return true;
}

class HomeTurnProgramTest : public program_tests::InProgramTest {
protected:
    ui::HomePage* home() { return dynamic_cast<ui::HomePage*>(shell().currentScreen()); }
    ~HomeTurnProgramTest() override { ui::setClock({}); }

    // Signed in on Home, its window drawn whole and at rest.
    void startAtRestOnHome() {
        startProgram();
        signIn();
        ASSERT_TRUE(pumpUntil([&] { return home() != nullptr && home()->isShowing(); }));
        window = shell().getTopLevelComponent();
        peer = window->getPeer();
        ASSERT_NE(peer, nullptr);
        // Twice, a few seconds apart: pictures the painters make ahead may
        // come after the first (on a loaded machine), and a few edges of
        // theirs are a level apart from what a paint makes in their place.
        for (int whole = 0; whole < 2; ++whole) {
            if (whole > 0) pump(3000);
            window->repaint();
            pump(500);
            ASSERT_TRUE(pumpUntil(everyWindowRests, 10000));
        }
    }

    juce::Component* window = nullptr;
    juce::ComponentPeer* peer = nullptr;
};

// The window's pixels as the X server holds them, 0xRRGGBB each, row by row.
std::vector<unsigned long> windowPixels(::Window w, int width, int height) {
    std::vector<unsigned long> pixels;
    Display* x = XOpenDisplay(nullptr);
    if (x == nullptr) return pixels;
    XImage* image = XGetImage(x, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < width; ++i) pixels.push_back(XGetPixel(image, i, y) & 0xffffffu);
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return pixels;
}

bool near(unsigned long a, unsigned long b) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 0xffu) - static_cast<int>((b >> shift) & 0xffu)) > 2) return false;
    return true;
}

// The window's area of the hero's buttons and links, whose edges a paint of
// theirs draws a level apart from a paint of the whole window.
std::vector<juce::Rectangle<int>> controlsOf(ui::HomePage& page, juce::Component& window) {
    std::vector<juce::Rectangle<int>> controls;
    for (auto* c : {page.heroButton, page.heroViewLink, page.creatorLink, page.previousButton, page.nextButton})
        if (c != nullptr && c->isVisible()) controls.push_back(window.getLocalArea(c, c->getLocalBounds()));
    return controls;
}

// How many pixels of two pictures of the window differ by more than two
// levels, those on the controls aside.
int pixelsApart(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b, int width,
                const std::vector<juce::Rectangle<int>>& controls) {
    int differing = 0;
    for (std::size_t at = 0; at < a.size() && at < b.size(); ++at) {
        const int i = static_cast<int>(at % static_cast<std::size_t>(width)), y = static_cast<int>(at / static_cast<std::size_t>(width));
        bool onControl = false;
        for (const auto& r : controls) onControl = onControl || r.contains(i, y);
        if (!onControl && !near(a[at], b[at])) ++differing;
    }
    return differing;
}

// Every slide shares one frame: a turn draws the hero again (its glow
// reaches the page's right edge, its cover's fade may reach below it) and
// nothing of the side column or the release cards. Left alone, the window
// then shows what a paint of the whole window shows (the hero's buttons
// and links aside, whose edges a paint of theirs draws a level apart).
TEST_F(HomeTurnProgramTest, ATurnDrawsTheHeroAloneAndLeavesWhatAWholePaintShows) {
    if (ranInside()) return;
    ASSERT_NO_FATAL_FAILURE(startAtRestOnHome());

    ui::HomePage& page = *home();
    const auto inWindow = [this](juce::Component& c, juce::Rectangle<int> r) { return window->getLocalArea(&c, r); };
    const auto m = page.measures();
    const juce::Rectangle<int> side = inWindow(page, page.getLocalBounds().withRight(m.mainLeft));
    const std::size_t asked = ui::restingPeerRepaints(*peer).size();
    const int shown = page.currentIndex();
    page.moveFeatured(true);
    ASSERT_NE(page.currentIndex(), shown);
    ASSERT_TRUE(pumpUntil([&] { return page.switching() >= 1.0f && everyWindowRests(); }, 3000));
    const auto areas = ui::restingPeerRepaints(*peer);
    ASSERT_LT(asked, areas.size()) << "the turn drew nothing";
    for (std::size_t i = asked; i < areas.size(); ++i) {
        EXPECT_FALSE(areas[i].intersects(side)) << "the side column drawn: " << areas[i].toString();
        for (auto* card : page.cards)
            EXPECT_FALSE(areas[i].intersects(inWindow(*card, card->getLocalBounds())))
                << "a release card drawn: " << areas[i].toString();
    }

    const auto handle = reinterpret_cast<::Window>(peer->getNativeHandle());
    const int width = window->getWidth(), height = window->getHeight();
    const auto turned = windowPixels(handle, width, height);
    window->repaint();
    pump(500);
    ASSERT_TRUE(pumpUntil(everyWindowRests, 3000));
    const auto whole = windowPixels(handle, width, height);
    ASSERT_EQ(turned.size(), whole.size());
    const int differing = pixelsApart(turned, whole, width, controlsOf(page, *window));
    EXPECT_EQ(differing, 0) << "pixels the turn left otherwise than a whole paint draws them";
}

// A frame of a turn's fade draws where the floating cover and its slab
// land, not the margin about them where nothing changes; the window shows
// at each step of the fade what a paint of the whole window shows then.
TEST_F(HomeTurnProgramTest, AFadeFrameDrawsWhereTheCoverLandsAndShowsWhatAWholePaintShows) {
    if (ranInside()) return;
    ASSERT_NO_FATAL_FAILURE(startAtRestOnHome());

    // The fade steps on a clock of the test's: each step holds until the next.
    double clock = ui::nowMs();
    ui::setClock([&clock] { return clock; });
    ui::HomePage& page = *home();
    page.moveFeatured(true);
    const auto handle = reinterpret_cast<::Window>(peer->getNativeHandle());
    const int width = window->getWidth(), height = window->getHeight();
    std::size_t asked = ui::restingPeerRepaints(*peer).size();
    for (int step = 1; step <= 5; ++step) {
        clock += 30;
        pump(150);
        const float at = page.switching();
        ASSERT_LT(at, 1.0f) << "step " << step;
        const auto areas = ui::restingPeerRepaints(*peer);
        const juce::Rectangle<int> cover =
            window->getLocalArea(&page, page.heroCoverArea().getSmallestIntegerContainer()).expanded(10);
        // The first step also holds the turn's own paint of the hero.
        for (std::size_t i = asked; step > 1 && i < areas.size(); ++i)
            EXPECT_TRUE(cover.contains(areas[i])) << "step " << step << ": " << areas[i].toString() << " about the cover "
                                                  << cover.toString();
        const auto faded = windowPixels(handle, width, height);
        window->repaint();
        pump(150);
        const auto whole = windowPixels(handle, width, height);
        EXPECT_EQ(page.switching(), at);
        EXPECT_EQ(pixelsApart(faded, whole, width, controlsOf(page, *window)), 0)
            << "step " << step << " at " << at << ": pixels the fade left otherwise than a whole paint draws them";
        asked = ui::restingPeerRepaints(*peer).size();
    }
}

}  // namespace
