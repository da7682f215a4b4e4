/*
 * Turns SVG path text into a filled or stroked shape; null text or an empty box draws nothing.
 */
#include "app/look/icons.h"

namespace torva::nexory::ui {

void drawIcon(juce::Graphics& g, const char* svgPath, juce::Rectangle<float> box, juce::Colour colour, bool filled,
              float stroke) {
    if (svgPath == nullptr || box.isEmpty())
        return;
    juce::Path path = juce::Drawable::parseSVGPath(svgPath);
    // Scaling comes before the move: in a 48 × 48 box at (10, 20) the point (12, 12) lands on (34,
    // 44).
    path.applyTransform(juce::AffineTransform::scale(box.getWidth() / 24.0f, box.getHeight() / 24.0f)
                            .translated(box.getX(), box.getY()));
    g.setColour(colour);
    if (filled)
        g.fillPath(path);
    else
        g.strokePath(path, juce::PathStrokeType(box.getWidth() * stroke / 24.0f * 1.25f, juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));
}

}  // namespace torva::nexory::ui
