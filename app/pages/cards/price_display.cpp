/*
 * Measures and paints the parts of a promoted price, keeping nothing between calls. The paint
 * functions return the width they take up, measured with the fonts they draw with, and a null
 * graphics pointer makes them measure without drawing. A caller can therefore reserve room first
 * and paint later, provided it passes the same size both times.
 */
#include "app/pages/cards/price_display.h"

#include <cmath>

#include "app/look/colour_rules.h"
#include "app/look/fonts.h"
#include "app/look/look_and_feel.h"
#include "app/look/promotion_label.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

juce::String promoPercentText(const Promotion& promo) {
    return textWith(Text::promoPercent, {{"n", juce::String(promo.percent)}});
}

juce::String promoEndLabel(const Promotion& promo) {
    return productDateLabel(promo.lastDay, promo.label, juce::Time(promo.endsAt));
}

float paintFormerPrice(juce::Graphics* g, const juce::String& text, juce::Rectangle<float> box, float size,
                       int justification) {
    const juce::Font font = console::font(1, size);
    const float width = textWidth(font, text);
    if (g == nullptr) return width;
    const juce::Colour muted = appearance::colours().muted;
    const juce::Justification j(justification);
    drawText(*g, text, box, font, muted, j);
    const float zoomed = size * appearance::textZoom();
    // The thickness follows the zoomed size: 11.8 at zoom 1 gets a stroke of 1, while at zoom 1.5
    // it becomes 17.7 and gets 1.5.
    const float thickness = zoomed >= 22.0f ? 2.0f : zoomed >= 17.0f ? 1.5f : 1.0f;
    const bool right = j.testFlags(juce::Justification::right);
    // Any justification without the right flag is placed as left-aligned, so centred text would
    // not match its stroke.
    const float left = right ? box.getRight() - width : box.getX();
    const float baseline = box.getCentreY() + (font.getAscent() - font.getDescent()) / 2.0f;
    // The stroke sits 36 % of the ascent above the baseline. With centre 50, ascent 10, descent 2
    // and thickness 1 the baseline is 54 and the top 49.9, rounded to 50.
    const float top = std::round(baseline - font.getAscent() * 0.36f - thickness / 2.0f);
    g->setColour(muted);
    g->fillRect(left - 2.0f, top, width + 4.0f, thickness);
    return width;
}

float paintPercentBadge(juce::Graphics* g, const Promotion& promo, float x, float y, const TagStyle& style) {
    const juce::String label = promoPercentText(promo);
    const juce::Font font = console::font(3, style.textSize);
    // Rounded up so the label keeps its margins: a text 31.2 wide with margins of 7 gives 45.2, so
    // 46.
    const float width = std::ceil(textWidth(font, label) + 2.0f * style.margin);
    if (g == nullptr) return width;
    const auto& c = appearance::colours();
    const juce::Rectangle<float> badge(x, y, width, style.height);
    g->setColour(c.text);
    g->fillPath(cutCornerPath(badge, style.cut, 3.0f));
    // The accent's ink is dark in both themes: on the light theme's dark
    // text colour it would vanish, so the label takes the page colour there.
    const juce::Colour ink = appearance::contrastRatio(c.accentInk, c.text) >= 3.0 ? c.accentInk : c.app;
    drawText(*g, label, badge, font, ink, juce::Justification::centred);
    return width;
}

float paintPromoEnd(juce::Graphics* g, const Promotion& promo, juce::Rectangle<float> box, float size, bool right) {
    const auto& c = appearance::colours();
    if (!promo.lastDay) {
        const juce::String line = promoEndLabel(promo);
        const juce::Font font = proseFont(0, size);
        if (g != nullptr)
            drawText(*g, line, box, font, c.muted,
                     right ? juce::Justification::centredRight : juce::Justification::centredLeft);
        return textWidth(font, line);
    }
    // On the last day the line is two runs in different weights, so each is measured with its own
    // font.
    const juce::String lead = promo.label.isNotEmpty() ? promo.label + juce::String::fromUTF8(" · ") : juce::String();
    const juce::String last = text(Text::promoLastDay);
    const juce::Font regular = proseFont(0, size);
    const juce::Font semibold = proseFont(2, size);
    const float a = lead.isEmpty() ? 0.0f : textWidth(regular, lead);
    const float e = textWidth(semibold, last);
    if (g != nullptr) {
        // Right-aligned, both runs move together: with the box ending at 200 and widths of 50 and
        // 40, the lead starts at 110 and the emphasised words at 160.
        const float x0 = right ? box.getRight() - (a + e) : box.getX();
        if (a > 0.0f)
            drawText(*g, lead, {x0, box.getY(), a + 1.0f, box.getHeight()}, regular, c.muted,
                     juce::Justification::centredLeft);
        drawText(*g, last, {x0 + a, box.getY(), e + 2.0f, box.getHeight()}, semibold, c.text,
                 juce::Justification::centredLeft);
    }
    return a + e;
}

}  // namespace torva::nexory::ui
