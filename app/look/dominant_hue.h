#pragma once
// The dominant hue of a picture: the heaviest of 36 hue bins over a 72 × 72
// copy, weighting saturated bright pixels most.
#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace torva::nexory::ui {

struct Tint {
    float hue = 0.0f;         // 0..1
    float saturation = 0.0f;  // 0.72..0.85 when found
};

// None for an invalid, grey or transparent picture.
std::optional<Tint> dominantHue(const juce::Image& image);

}  // namespace torva::nexory::ui
