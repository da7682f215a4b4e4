/*
 * Each width is the label's measured length in a prose font plus fixed room around it.
 */
#include "app/look/widths.h"

#include <cmath>

#include "app/look/fonts.h"
#include "app/look/text_drawing.h"

namespace torva::nexory::ui {

int buttonWidth(const juce::String& label, bool withIcon, float size) {
    const float w = textWidth(proseFont(2, size / 1.15f), label);
    return static_cast<int>(std::ceil(w)) + 40 + (withIcon ? 26 : 0);
}

float largeButtonWidth(const juce::String& label) {
    return std::ceil(textWidth(proseFont(3, 16.6f / 1.15f), label)) + 68.0f;
}

int labelWidth(const juce::String& label) {
    return static_cast<int>(std::ceil(textWidth(proseFont(1, 14.3f / 1.15f), label))) + 28;
}

// Only the finished sum is truncated: text 51.7 wide at size 15 with a mark gives 51.7 + 40 + 27 =
// 118.7, so 118.
int chipWidth(const juce::String& label, bool withMark, float size) {
    const float w = textWidth(proseFont(2, size / 1.4f), label);
    return static_cast<int>(w + (size >= 15.0f ? 40.0f : 30.0f) + (withMark ? size + 12.0f : 0.0f));
}

}  // namespace torva::nexory::ui
