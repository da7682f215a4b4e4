#pragma once
// The painted texts of the help and support screens: one routine that lays
// a text out in a width at a design size, draws it when given a graphics
// context, and registers it with the screen's spoken layer while the screen
// measures. Design size s means a font of s / 1.15 (times the text zoom).
// No line breaks at a hyphen: the framework's layout breaks at white space
// only, so hyphens are drawn as they are (the embedded faces have no glyph
// for the non-breaking hyphen U+2011).
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/spoken.h"

namespace torva::nexory::ui::support {

// Weight 0 Regular, 1 Medium, 2 SemiBold, 3 Bold, 4 ExtraBold, 5 Expanded
// ExtraBold, at design size s.
juce::Font designFont(int weight, float size);
// Expanded ExtraBold at design size s with the titles' tracking of -0.03.
juce::Font titleFont(float size);

// The text wrapped in `width` with lines s × k apart (balanced when asked),
// drawn when `g` is set with its first line's text centred in its line;
// placed in `spoken` when that is set. Returns the number of lines × s × k
// (0 for an empty text).
float drawText(juce::Graphics* g, SpokenLayer* spoken, const juce::String& text, float x, float y, float width,
               int weight, float size, float lineFactor, juce::Colour colour, bool balance = false,
               juce::Justification justification = juce::Justification::left);

// A title in the expanded face: lines `lineHeight` apart, balanced.
float drawTitle(juce::Graphics* g, SpokenLayer* spoken, const juce::String& text, float x, float y, float width,
                float size, float lineHeight, juce::Colour colour);

// The width of the text on one line at the weight and design size.
float widthOf(const juce::String& text, int weight, float size);
// The width of the digit "0" at the weight and design size.
float digitWidth(int weight, float size);

}  // namespace torva::nexory::ui::support
