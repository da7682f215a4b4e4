#pragma once
// Fonts at a size that follows the text zoom ("font.scale"). Sizes are
// nominal: call sites pass a design size divided by 1.15 or 1.4.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// The typeface of weight 0..4 (Regular, Medium, SemiBold, Bold, ExtraBold;
// any other number: Regular) of the default look and feel; null when none.
juce::Typeface::Ptr weightTypeface(int weight);

// A font in the typeface (the default font when null) of point height
// size × text zoom.
juce::Font font(const juce::Typeface::Ptr& typeface, float size);

// font() of the weight's typeface.
juce::Font proseFont(int weight, float size);

// The font with extra kerning of size / 1.15 × zoom × spacing / its height;
// unchanged when the spacing is 0.
juce::Font titleFont(const juce::Font& font, float size, float spacing);

}  // namespace torva::nexory::ui
