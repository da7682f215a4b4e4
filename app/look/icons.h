#pragma once
// Line icons given as SVG path text in a 24-unit box.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// Scales the path from 24 × 24 to the box; fills it, or strokes it with a
// line of box width × stroke / 24 × 1.25, curved joints and rounded ends.
void drawIcon(juce::Graphics& g, const char* svgPath, juce::Rectangle<float> box, juce::Colour colour, bool filled,
              float stroke);

namespace icons {
inline constexpr const char* arrowRight = "M5 12h14M13 6l6 6-6 6";
inline constexpr const char* arrowLeft = "M14.5 5.5L8 12l6.5 6.5";
inline constexpr const char* search = "M11 4a7 7 0 1 0 0 14a7 7 0 1 0 0-14zM20 20l-3.5-3.5";
}  // namespace icons

}  // namespace torva::nexory::ui
