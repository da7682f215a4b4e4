// A turn of the home page's hero in the program's window, as the rotation
// makes it: what it asks the window to draw, and what the window shows
// once the new slide has faded in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/pages/home/home_page.h"
#include "app/shell/shell.h"
#include "framework/resting_peer.h"
#include "tests/app/program/in_program_rig.h"

// Last: its macros (None, Bool, Status) would reach the framework's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace torva::nexory;

class HomeTurnProgramTest : public program_tests::InProgramTest {
protected:
    ui::HomePage* home() { return dynamic_cast<ui::HomePage*>(shell().currentScreen()); }
};

bool everyWindowRests() {
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (ui::vBlankTimerRunning(*juce::ComponentPeer::getPeer(i))) return false;
    return true;
}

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

// Every slide shares one frame: a turn draws the hero again (its glow
// reaches the page's right edge, its cover's fade may reach below it) and
// nothing of the side column or the release cards. Left alone, the window
// then shows what a paint of the whole window shows (the hero's buttons
// and links aside, whose edges a paint of theirs draws a level apart).
TEST_F(HomeTurnProgramTest, ATurnDrawsTheHeroAloneAndLeavesWhatAWholePaintShows) {
    if (ranInside()) return;
    startProgram();
    signIn();
    ASSERT_TRUE(pumpUntil([&] { return home() != nullptr && home()->isShowing(); }));
    auto* window = shell().getTopLevelComponent();
    auto* peer = window->getPeer();
    ASSERT_NE(peer, nullptr);
    window->repaint();
    pump(500);
    ASSERT_TRUE(pumpUntil(everyWindowRests, 10000));

    ui::HomePage& page = *home();
    const auto inWindow = [window](juce::Component& c, juce::Rectangle<int> r) { return window->getLocalArea(&c, r); };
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
    std::vector<juce::Rectangle<int>> controls;
    for (auto* c : {page.heroButton, page.heroViewLink, page.creatorLink, page.previousButton, page.nextButton})
        if (c != nullptr && c->isVisible()) controls.push_back(inWindow(*c, c->getLocalBounds()));
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int i = 0; i < width; ++i) {
            const auto at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(i);
            bool onControl = false;
            for (const auto& r : controls) onControl = onControl || r.contains(i, y);
            if (!onControl && !near(turned[at], whole[at])) ++differing;
        }
    EXPECT_EQ(differing, 0) << "pixels the turn left otherwise than a whole paint draws them";
}

}  // namespace
