#pragma once
// The kind label above a product's name in the headers (the product page's
// header, the hero block).
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// The text in capitals in the SemiBold title font at size × 0.87 (kerning
// 0.16), centred on the left, cut with an ellipsis.
void paintKindLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float size,
                    juce::Colour colour);

}  // namespace torva::nexory::ui
