#pragma once
// The generated "visual" that frames a product picture whose shape does not
// suit a wide slot: a grainy glow in the picture's own hue, the picture on
// it with rounded corners and a soft shadow.
#include <functional>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

inline constexpr int visualWidth = 1170;
inline constexpr int visualHeight = 633;

// Whether a picture of this shape is shown as it is in a wide slot.
bool suitsWideSlot(const juce::Image& picture);

// A new RGB image of width × height; empty for an invalid picture or size.
juce::Image renderVisual(const juce::Image& picture, int width, int height, bool wide);

// The picture to show in a wide slot: itself, or its generated visual at
// 1170 × 633 when its aspect ratio is outside 1.72..2.05 and replace is set.
juce::Image framedVisual(const juce::Image& picture, bool replace);

// A valid picture centred and cropped into the rounded rectangle; a
// `placeholder` fill otherwise. `draw`, when given, draws the picture
// stretched over the rectangle it is placed at (a kept copy of it).
using PlacedDraw = std::function<void(juce::Graphics& g, juce::Rectangle<float> placed)>;
void paintFramedVisual(juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> r, float radius,
                       const PlacedDraw& draw = {});

}  // namespace torva::nexory::ui
