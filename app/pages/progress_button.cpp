/*
 * Paints one button in layers: the tinted shape, the done part clipped to it, then the text on top
 * so that the fill never covers it. No state is kept between calls, so the caller passes the
 * current fraction and fade at each paint.
 */
#include "app/pages/progress_button.h"

#include <algorithm>

#include "app/look/fonts.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

void paintProgressButton(juce::Graphics& g, juce::Rectangle<float> box, float fontSize, float fraction, float fade,
                         const juce::String& label, const juce::String& second) {
    const auto& c = appearance::colours();
    const auto shape = cutCornerPath(box, 7.0f, appearance::metrics().cornerControl);
    g.setColour(c.accentSoft);
    g.fillPath(shape);
    const float strength = 1.0f - std::clamp(fade, 0.0f, 1.0f);
    // Both inputs are clamped: a 200 wide box fills 50 at 0.25 and no more than 200 at 1.4.
    const float done = box.getWidth() * std::clamp(fraction, 0.0f, 1.0f);
    if (done > 0.0f && strength > 0.0f) {
        g.saveState();
        // The fill and its line are plain rectangles; the clip gives them the button's corners and
        // is lifted before the text.
        g.reduceClipRegion(shape);
        g.setColour(c.accent.withMultipliedAlpha(0.3f * strength));
        g.fillRect(box.withWidth(done));
        g.setColour(c.accent.withMultipliedAlpha(strength));
        g.fillRect(box.getX(), box.getBottom() - 2.0f, done, 2.0f);
        g.restoreState();
    }
    const juce::Font bold = proseFont(3, fontSize);
    if (second.isEmpty()) {
        drawText(g, label, box, bold, c.text, juce::Justification::centred);
        return;
    }
    const juce::Font regular = proseFont(0, fontSize);
    // The two texts are centred as one: widths of 60 and 30 with the gap make 98, so the label
    // starts 49 left of the centre.
    const float first = textWidth(bold, label);
    const float total = first + 8.0f + textWidth(regular, second);
    const float x = box.getCentreX() - total / 2.0f;
    drawText(g, label, {x, box.getY(), first + 1.0f, box.getHeight()}, bold, c.text, juce::Justification::centredLeft);
    drawText(g, second, {x + first + 8.0f, box.getY(), box.getRight() - x - first - 8.0f, box.getHeight()}, regular,
             c.muted, juce::Justification::centredLeft);
}

}  // namespace torva::nexory::ui
