#pragma once
// A short message at the bottom of the page frame, also said to screen
// readers. Each showing has a generation; only the newest one's time hides
// the toast, so a newer message stays up for its own full time.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

class Toast : public juce::Component {
public:
    Toast();

    // Shows the text at the size for the milliseconds; returns the new generation.
    int show(const juce::String& text, int milliseconds, float size);
    // The check show() schedules: hides the toast when no newer message came.
    void hideIfCurrent(int generationAtShow);

    const juce::String& message() const { return text; }
    int generation() const { return shown; }

    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::String text;
    float size = 10.0f;
    int shown = 0;
};

}  // namespace torva::nexory::ui
