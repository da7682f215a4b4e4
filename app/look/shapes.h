#pragma once
// The outlines of buttons, chips, cards and toggles: three rounded corners
// with the lower right one cut, a rounded rectangle, or a pill.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// Radius and cut each limited to half the shorter side.
juce::Path cutCornerPath(juce::Rectangle<float> r, float cut, float radius);

void roundedPath(juce::Path& path, juce::Rectangle<float> box, float radius);

// "pill", "rounded", or anything else for the cut-corner shape.
void shapePath(juce::Path& path, const juce::String& style, juce::Rectangle<float> box, float cut, float radius);

}  // namespace torva::nexory::ui
