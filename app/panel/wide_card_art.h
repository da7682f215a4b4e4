#pragma once
// The wide console card's painting: its backdrop, brand column, divider and
// the large picture on the right with a soft shadow, kept per language so
// the picture and its half-size shadow are made only when the language
// changes.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory {

class WideCardArt {
public:
    void paint(juce::Graphics& g, juce::Rectangle<int> card, const juce::Drawable* logo, bool english);
    // Frees the picture and its shadow (the compact card is shown).
    void release();
    bool holdsPicture() const { return picture.isValid(); }

    // The picture of a language: 1176 × 1176, with transparency.
    static juce::Image makePicture(bool english);

private:
    juce::Image picture, shadow;
    bool pictureEnglish = false;
    int shadowSize = 0;
};

}  // namespace torva::nexory
