#pragma once
// The busy ring: it turns on its own 30 Hz timer only while visible.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

class Spinner : public juce::Component, public juce::Timer {
public:
    float angle = 0.0f;  // radians

    void visibilityChanged() override;
    void timerCallback() override;
    void paint(juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
};

}  // namespace torva::nexory::ui
