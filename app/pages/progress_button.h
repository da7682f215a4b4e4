#pragma once
// A button that shows an operation's progress: a softly tinted background
// in the button's shape, the part done filled in the accent with a line
// along its bottom, and the label centred over it.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// `fraction` 0..1; `fade` 0..1 fades the fill out (0: none); `second`, when
// not empty, follows the label in the muted colour.
void paintProgressButton(juce::Graphics& g, juce::Rectangle<float> box, float fontSize, float fraction, float fade,
                         const juce::String& label, const juce::String& second);

}  // namespace torva::nexory::ui
