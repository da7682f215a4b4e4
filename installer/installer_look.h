#pragma once
// The installer's menus and message boxes: the warm dark of its pictures,
// amber for what is chosen, and sizes that follow the window's DPI.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::installer {

class InstallerLook : public juce::LookAndFeel_V4 {
public:
    InstallerLook();

    // The window's DPI: menus and boxes grow with it.
    void setDpi(int dpi) { scale_ = dpi / 96.0f; }

    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;

private:
    float scale_ = 1.0f;
};

// The look the installer set up, when it did.
InstallerLook* installerLook();

}  // namespace torva::nexory::installer
