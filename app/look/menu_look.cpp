/*
 * Draws the parts of a menu from the current appearance, keeping no state between calls. One path
 * from menuOutline serves both drawMenuShadow and drawMenuPanel; the shadow goes first, or it
 * would darken the panel's fill. Row bands come next and labels last, since a later fill covers
 * what lies under it.
 */
#include "app/look/menu_look.h"

#include <algorithm>

#include "app/look/fonts.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

constexpr int shadowRadius = 16;
const juce::Point<int> shadowOffset{0, 6};

}  // namespace

juce::Path menuOutline(juce::Rectangle<float> panel) {
    return cutCornerPath(panel, 8.0f, appearance::metrics().cornerPanel);
}

void drawMenuShadow(juce::Graphics& g, const juce::Path& outline) {
    juce::DropShadow(appearance::colours().shadow, shadowRadius, shadowOffset).drawForPath(g, outline);
}

juce::BorderSize<int> menuShadowReach() {
    // In the order top, left, bottom, right: radius 16 shifted by the offset {0, 6} gives 10, 16,
    // 22, 16.
    return {shadowRadius - shadowOffset.y, shadowRadius - shadowOffset.x, shadowRadius + shadowOffset.y,
            shadowRadius + shadowOffset.x};
}

void drawMenuPanel(juce::Graphics& g, const juce::Path& outline) {
    const auto& c = appearance::colours();
    g.setColour(c.field);
    g.fillPath(outline);
    g.setColour(c.ring);
    g.strokePath(outline, juce::PathStrokeType(1.0f));
}

void drawMenuRow(juce::Graphics& g, juce::Rectangle<float> row, juce::Colour fill) {
    if (fill.isTransparent()) return;
    g.setColour(fill);
    g.fillPath(cutCornerPath(row, 6.0f, 4.0f));
}

juce::Font menuLabelFont() { return proseFont(2, 12.0f); }

void drawMenuLabel(juce::Graphics& g, const juce::String& label, juce::Rectangle<float> row, juce::Colour ink) {
    // A row narrower than the inset gives the label zero width, not a negative one.
    drawText(g, label,
             {row.getX() + menuLabelInset, row.getY(), std::max(row.getWidth() - menuLabelInset, 0.0f), row.getHeight()},
             menuLabelFont(), ink, juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui
