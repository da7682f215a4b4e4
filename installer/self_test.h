#pragma once
// The hidden self-test: the window laid out at four DPIs in both languages,
// rendered off screen and checked against its picture, Install clicked in
// preview mode and finally Close.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::installer {

class WelcomeWindow;

inline constexpr int selfTestPassed = 0;
inline constexpr int selfTestNoPicture = 20;         // the off-screen picture could not be made
inline constexpr int selfTestControlWrong = 21;      // a control's rectangle or text
inline constexpr int selfTestRenderDiffers = 22;     // the render is not the background picture
inline constexpr int selfTestCaptureFailed = 23;
inline constexpr int selfTestWrongMode = 24;         // not self-test and preview, or the window is shown
inline constexpr int selfTestLayoutFailed = 25;
inline constexpr int selfTestLanguageStuck = 26;
inline constexpr int selfTestInstallClickWrong = 27;
inline constexpr int selfTestCloseFailed = 28;

inline constexpr int selfTestDpis[] = {96, 120, 144, 192};
inline constexpr int captureDpi = 192;

int selfTest(WelcomeWindow& window, bool capture);
int renderCheck(WelcomeWindow& window, bool capture);
// "preview-fr.png" or "preview-en.png" in the working folder, never over
// an existing file.
bool capturePreview(const juce::Image& picture);

}  // namespace torva::nexory::installer
