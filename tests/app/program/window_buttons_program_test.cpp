// The shell's own window buttons in the program as it is composed: they
// follow the main window's display scale and light the maximise button while
// the frame reports it hovered.
#include <cmath>

#include <gtest/gtest.h>

#include "app/panel/nexory_panel.h"
#include "app/program/main_window.h"
#include "app/program/nexory_application.h"
#include "app/shell/shell.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class WindowButtonsProgramTest : public program_tests::InProgramTest {
protected:
    // A pixel just inside the maximise button's corner, as the shell paints it.
    juce::Colour maximiseCorner() {
        const auto button = shell().windowButtonBounds(1);
        const juce::Image image = shell().createComponentSnapshot(button, true, 1.0f);
        return image.getPixelAt(2, 2);
    }
};

TEST_F(WindowButtonsProgramTest, TheButtonsFollowTheWindowsScaleAndItsMaximiseHover) {
    if (ranInside()) return;
    startProgram();
    signIn();
    auto& window = *app().mainWindow();
    const float zoom = window.zoom();
    EXPECT_EQ(shell().windowButtonBounds(2).getWidth(),
              std::abs(zoom - 1.0f) < 0.0005f ? 46 : juce::roundToInt(46.0f / zoom))
        << "the shell starts at the window's scale";

    // The window reports a lower scale: 46 physical pixels are 58 of the shell's.
    window.panel().zoomChanged(0.8f);
    EXPECT_EQ(shell().windowButtonBounds(2).getWidth(), 58);
    EXPECT_EQ(shell().windowButtonBounds(2).getHeight(), juce::roundToInt(30.0f / 0.8f));

    const juce::Colour cold = maximiseCorner();
    window.panel().maximiseHover(true);
    const juce::Colour hot = maximiseCorner();
    EXPECT_NE(hot, cold) << "the frame's hover lights the maximise button";
    window.panel().maximiseHover(false);
    EXPECT_EQ(maximiseCorner(), cold);
}

}  // namespace
