/*
 * shapePath picks an outline by style name and replaces whatever the given path held, through
 * roundedPath or cutCornerPath.
 */
#include "app/look/shapes.h"

#include <algorithm>

namespace torva::nexory::ui {

// Runs clockwise from the top edge; the lower right corner is one straight line between points `c`
// away from it on either side. The half-side limit keeps neighbouring corners from crossing: in a
// 100 × 40 box a radius of 30 becomes 20.
juce::Path cutCornerPath(juce::Rectangle<float> rect, float cut, float radius) {
    const float x = rect.getX(), y = rect.getY(), w = rect.getWidth(), h = rect.getHeight();
    const float half = std::min(w, h) / 2.0f;
    const float r = std::min(radius, half);
    const float c = std::min(cut, half);
    juce::Path p;
    p.startNewSubPath(x + r, y);
    p.lineTo(x + w - r, y);
    p.quadraticTo(x + w, y, x + w, y + r);
    p.lineTo(x + w, y + h - c);
    p.lineTo(x + w - c, y + h);
    p.lineTo(x + r, y + h);
    p.quadraticTo(x, y + h, x, y + h - r);
    p.lineTo(x, y + r);
    p.quadraticTo(x, y, x + r, y);
    p.closeSubPath();
    return p;
}

void roundedPath(juce::Path& path, juce::Rectangle<float> box, float radius) {
    // addRoundedRectangle appends, so an outline left from an earlier call would otherwise stay.
    path.clear();
    path.addRoundedRectangle(box, radius);
}

void shapePath(juce::Path& path, const juce::String& style, juce::Rectangle<float> box, float cut, float radius) {
    if (style == "pill") {
        roundedPath(path, box, std::min(box.getWidth(), box.getHeight()) / 2.0f);
    } else if (style == "rounded") {
        roundedPath(path, box, radius);
    } else {
        path = cutCornerPath(box, cut, radius);
    }
}

}  // namespace torva::nexory::ui
