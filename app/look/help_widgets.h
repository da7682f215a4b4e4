#pragma once
// The small clickables of the help and support screens: the back link, the
// choice chip, the text button (with its external-link mark) and, beside
// them, the stroke helper their icons use. None of them sizes itself.
#include <functional>
#include <memory>

#include "app/look/clickable.h"

namespace torva::nexory::ui {

namespace icons {
inline constexpr const char* chevronLeft = "M14.5 5.5L8 12l6.5 6.5";
inline constexpr const char* chevronDown = "M6.5 9.5l5.5 5.5 5.5-5.5";
inline constexpr const char* chevronRight = "M9.5 6.5l5.5 5.5-5.5 5.5";
inline constexpr const char* cross = "M6 6l12 12M18 6L6 18";
inline constexpr const char* tick = "M5 12.5l4.5 4.5L19 7.5";
inline constexpr const char* paperClip =
    "M16.5 8.5l-6.6 6.6a2 2 0 0 1-2.8-2.8l7.2-7.2a3.5 3.5 0 0 1 5 5l-7.6 7.6a5 5 0 0 1-7.1-7.1L11 4.2";
inline constexpr const char* circularArrow = "M4.5 12a7.5 7.5 0 1 0 2.2-5.3M4.5 4.5v4h4";
inline constexpr const char* monitor = "M3.5 5h17v11h-17zM9 20h6M12 16v4";
inline constexpr const char* people =
    "M9 11a3.5 3.5 0 1 0 0-7a3.5 3.5 0 1 0 0 7zM2.5 20c0.6-3.4 3.2-5.5 6.5-5.5s5.9 2.1 6.5 5.5M16 4.3a3.3 3.3 0 0 1 "
    "0 6.4M18 14.8c1.9 0.8 3.1 2.6 3.5 5.2";
inline constexpr const char* bubble = "M4.5 5.5h15v10h-9l-4.5 3.5v-3.5h-1.5z";
}  // namespace icons

// Strokes the path of a 24-unit box scaled into `box` with a line of
// `stroke` pixels, rounded joints and ends.
void strokeIcon(juce::Graphics& g, const char* svgPath, juce::Rectangle<float> box, juce::Colour colour,
                float stroke);

namespace help {

// A left chevron and the label at 14 px, muted until hovered.
std::unique_ptr<Clickable> back(const juce::String& label, std::function<void()> onClick);

// A chip whose chosen state is asked from `chosen` at every paint.
std::unique_ptr<Clickable> choice(const juce::String& label, std::function<bool()> chosen, std::function<void()> onClick);

// The standard button of the help and support screens: primary in the
// accent colour and the appearance's primary shape, secondary in the
// button colour with a cut corner (outlined on demand); `external` adds the
// external-link mark after the label. Sets the property "primaryAction".
std::unique_ptr<Clickable> button(const juce::String& label, bool primary, std::function<void()> onClick,
                                  bool external, float size, bool outlined);

// The button's painter, for controls that paint themselves as one.
void paintButton(juce::Graphics& g, juce::Rectangle<float> bounds, bool highlighted, bool pressed,
                 const juce::String& label, bool primary, bool external, float size, bool outlined);

}  // namespace help
}  // namespace torva::nexory::ui
