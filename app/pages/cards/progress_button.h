#pragma once
// A button that follows an operation: a faint fill in the button's shape,
// the part done in the accent at 30 % with a 2-pixel accent line along its
// bottom, and the label centred over it. A flash (1 falling to 0 after the
// operation ended) fills it with the accent and crossfades to its own text.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// `progress` 0..1 (clamped); `flash` 0..1, 0 for none.
void paintProgressButton(juce::Graphics& g, juce::Rectangle<float> bounds, float labelSize, double progress,
                         double flash, const juce::String& text, const juce::String& flashText);

}  // namespace torva::nexory::ui
