#pragma once
// The catalogue pages' fonts: one of the six typefaces of the look and feel
// (Regular, Medium, SemiBold, Bold, ExtraBold, Expanded ExtraBold) at a
// height that follows the text zoom, and the title font of labels.
#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

enum Face : int { regular = 0, medium = 1, semiBold = 2, bold = 3, extraBold = 4, expanded = 5 };

// The face at height × text zoom (the framework's font without the look).
juce::Font faceFont(int face, float height);

// The look's title font: the face at size × text zoom × 1.05, tabular digits.
juce::Font labelFont(float size, int face);

}  // namespace torva::nexory::ui
