#pragma once
// Measuring and drawing texts: one line in a box, shrunk or cut to fit, and
// wrapped paragraphs.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// Width of the text on one line, whitespace included.
float textWidth(const juce::Font& font, const juce::String& text);

// One line in the area with the justification, ellipsis on overflow.
void drawText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& font,
              juce::Colour colour, juce::Justification justification);

// The text to draw in `width`: unchanged when it fits; with `shrink` the
// font (the caller's) first shrinks down to 80 % of its height; then the
// text is cut and ends in "…". Empty for a width of 0 or less.
juce::String fitText(const juce::String& text, juce::Font& font, float width, bool shrink);

// The text on at most `lines` lines of `width`, broken between words (a word
// wider than a line is cut); the last line ends in "…" when the rest does
// not fit on it.
juce::StringArray wrapLines(const juce::String& text, const juce::Font& font, float width, int lines);

// One line shrunk to its area when 79 % of the font's height or more makes
// it fit; otherwise drawn at its size and cut with "…".
void drawFittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
                    juce::Colour colour, juce::Justification justification);

// A wrapped paragraph in the area's width at weight 0..4 and size / 1.4,
// drawn when g is given; returns its height either way.
float paintText(juce::Graphics* g, const juce::String& text, juce::Rectangle<float> area, int weight, float size,
                juce::Colour colour, float lineSpacing);

// One line at weight 0..4 and size / 1.4, ellipsis on overflow.
void drawWeightedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, int weight,
                      float size, juce::Colour colour, juce::Justification justification);

// The text's lines (LF, CR or CR LF), trimmed, empty ones dropped, joined.
juce::String joinLines(const juce::String& text, const juce::String& separator);

}  // namespace torva::nexory::ui
