/*
 * Drives a handler with hand-made mouse events on a plain component. The handler asks the first
 * callback which part of the frame is meant, and the test answers from the variable kind, whatever
 * the coordinates: 2 for the maximise button, 1 for the caption, 0 for neither. Hover changes and
 * clicks come back through the other two callbacks, and the click count runs on through the whole
 * test.
 */
#include "app/core/frame_handler.h"

#include <gtest/gtest.h>

#include "tests/app/core/gui_start.h"

namespace {

using namespace torva::nexory;

juce::MouseEvent at(juce::Component& c, juce::Point<float> p, int clicks = 1) {
    return {juce::Desktop::getInstance().getMainMouseSource(),
            p,
            juce::ModifierKeys(),
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            0.0f,
            &c,
            &c,
            juce::Time::getCurrentTime(),
            p,
            juce::Time::getCurrentTime(),
            clicks,
            false};
}

TEST(FrameHandler, TheMaximiseButtonHoversAndClicksTheCaptionMoves) {
    core_tests::startGui();
    juce::Component window;
    window.setBounds(100, 100, 400, 300);
    int kind = 0;
    std::vector<bool> hovers;
    int clicks = 0;
    std::unique_ptr<FrameHandler> handler;
    installFrameHandler(window, {[&] { return kind; }, [&](bool h) { hovers.push_back(h); }, [&] { ++clicks; }}, handler);
    ASSERT_TRUE(handler);

    kind = 2;
    handler->mouseMove(at(window, {380, 10}));
    handler->mouseMove(at(window, {381, 10}));
    EXPECT_EQ(hovers, (std::vector<bool>{true})) << "told once per change";
    handler->mouseDown(at(window, {380, 10}));
    handler->mouseUp(at(window, {380, 10}));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(hovers, (std::vector<bool>{true, false})) << "the click ends the hover first";

    // Pressed on the button, released elsewhere: no click.
    handler->mouseDown(at(window, {380, 10}));
    kind = 0;
    // The part is asked for again at the release: kind is 0 by now, so the press on the button
    // comes to nothing.
    handler->mouseUp(at(window, {200, 150}));
    EXPECT_EQ(clicks, 1);

    // The caption drags the window; its double click maximises.
    kind = 1;
    handler->mouseDown(at(window, {50, 10}));
    handler->mouseDrag(at(window, {80, 30}));
    // The window moves by the pointer's way since the press: (100, 100) plus (80 - 50, 30 - 10)
    // gives (130, 120).
    EXPECT_EQ(window.getPosition(), juce::Point<int>(130, 120));
    handler->mouseUp(at(window, {80, 30}));
    handler->mouseDoubleClick(at(window, {80, 30}, 2));
    EXPECT_EQ(clicks, 2);

    // Installed again, the handler keeps its place and takes the new callbacks.
    auto* first = handler.get();
    installFrameHandler(window, {[] { return 2; }, {}, [&] { clicks += 10; }}, handler);
    EXPECT_EQ(handler.get(), first);
    handler->mouseDown(at(window, {380, 10}));
    handler->mouseUp(at(window, {380, 10}));
    // 2 + 10: the first callback would have given 3. No hover callback is passed this time, and
    // the click still goes through.
    EXPECT_EQ(clicks, 12);
}

}  // namespace
