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
inline constexpr const char* person = "M12 4a4 4 0 1 0 0 8a4 4 0 1 0 0-8zM4.5 20c0.8-3.6 3.9-6 7.5-6s6.7 2.4 7.5 6";
inline constexpr const char* sliders = "M4 7h9M17 7h3M4 17h3M11 17h9M15 5v4M9 15v4";
inline constexpr const char* download = "M12 4v11M7 10.5l5 5 5-5M5 20h14";
// The install arrow of offer, card and update buttons.
inline constexpr const char* downloadArrow = "M12 3v12M7 10l5 5 5-5M4 20h16";
inline constexpr const char* shield = "M12 3.5l7 2.8v5.2c0 4.3-2.9 7.8-7 9-4.1-1.2-7-4.7-7-9V6.3z";
inline constexpr const char* leave = "M10 5H6a1 1 0 0 0-1 1v12a1 1 0 0 0 1 1h4M14 8l4 4-4 4M18 12H9";
inline constexpr const char* externalLink = "M14 5h5v5M19 5l-8 8M17 14v4a1 1 0 0 1-1 1H6a1 1 0 0 1-1-1V8a1 1 0 0 1 1-1h4";
inline constexpr const char* check = "M5.5 12.5l4 4 9-9";
inline constexpr const char* receipt = "M6 3.5h12v17l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5-2 1.5zM9 8h6M9 12h6M9 16h3";
inline constexpr const char* chat = "M4.5 5.5h15v10h-9l-4.5 3.5v-3.5h-1.5zM8.5 9.5h7M8.5 12.5h4";
}  // namespace icons

}  // namespace torva::nexory::ui
