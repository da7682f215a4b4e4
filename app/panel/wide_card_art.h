#pragma once
// The wide console card's painting: its backdrop, brand column, divider and
// the large picture on the right with a soft shadow, kept per language so
// the picture and its half-size shadow are made only when the language
// changes. The card's own blurred shadow, and the picture with its shadow as
// they land on the device's pixels, are made once per size, theme and scale:
// a paint (a caret blink, a key typed) only blits them.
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
    // What the kept layers were made for.
    struct Made {
        juce::Rectangle<int> card;
        juce::Colour colour;
        bool dark = false;
        float scale = 0.0f;
        bool operator==(const Made&) const = default;
    };

    void paintPicture(juce::Graphics& g, juce::Rectangle<float> place, bool english);

    juce::Image picture, shadow;
    bool pictureEnglish = false;
    int shadowSize = 0;
    // The card's shadow as drawn around a card of that size at the origin.
    juce::Image cardShadow;
    juce::Point<int> cardShadowAt;
    Made cardShadowMade;
    // The picture over its shadow at the device's pixels, and where it lands.
    juce::Image layer;
    juce::Rectangle<int> layerPixels;
    Made layerMade;
};

}  // namespace torva::nexory
