#pragma once
// A graphics context that draws nothing: it follows the transform and the
// clip a paint sets, so the painters place what they draw as they would on
// the screen, and leaves every pixel alone. A page painted through it asks
// for what its real paint will need (the covers' copies) without drawing.
#include <memory>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// Clipped to `clip` device pixels, at `scale` device pixels a point.
std::unique_ptr<juce::LowLevelGraphicsContext> blankContext(juce::Rectangle<int> clip, float scale);

}  // namespace torva::nexory::ui
