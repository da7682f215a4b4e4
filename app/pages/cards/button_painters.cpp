/*
 * Paints the card and action buttons and the stage tag with plain functions that keep no state:
 * bounds, text and pointer state come in with each call. The width functions repeat the fonts and
 * margins of the painters, so a change on one side must be made on the other too, or labels will
 * no longer fit the widths asked for.
 */
#include "app/pages/cards/button_painters.h"

#include <algorithm>
#include <cmath>

#include "app/look/colour_rules.h"
#include "app/look/dates.h"
#include "app/look/icons.h"
#include "app/look/look_and_feel.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/text_lookup.h"
#include "app/look/theme_palettes.h"
#include "app/look/tokens.h"
#include "app/pages/cards/offer_buttons.h"

namespace torva::nexory::ui {
namespace {

// Moves only the drawing by one pixel; the size and the caller's own bounds stay as they were.
juce::Rectangle<float> pressed(juce::Rectangle<float> b, bool down) { return down ? b.translated(0.0f, 1.0f) : b; }

}  // namespace

void paintCardButton(juce::Graphics& g, juce::Rectangle<float> b, bool soft, const juce::String& text,
                     const char* icon, bool hover, bool down, int percent) {
    const auto& c = appearance::colours();
    const bool dark = appearance::darkTheme();
    const float s = cardButtonLabelSize(b.getHeight(), soft);
    juce::Colour fill, label;
    // While progress is shown the button keeps its resting colours under the pointer.
    if (hover && percent < 0) {
        fill = juce::Colour(0xffffca29);
        label = juce::Colour(0xff171510);
    } else {
        label = soft || dark ? c.text : c.app;
        fill = soft ? juce::Colour(dark ? 0xff292929u : 0xffe9e3dau) : (dark ? juce::Colour(0xff333332u) : c.text);
    }
    const juce::Rectangle<float> r = pressed(b, down);
    g.setColour(fill);
    g.fillPath(cutCornerPath(r, s * 0.45f, 4.0f));

    // A label wider than the button (a narrow column, a long progress text)
    // is set smaller rather than cut, down to 9.
    juce::Font font = console::font(2, s);
    float labelWidth = textWidth(font, text);
    // Room is the width less two margins of 0.53 s. With s 12 and a width of 100 it is 87.28: a
    // label of 100 is set at about 10.5, and one of 120 would need 8.7 and stops at 9. The second
    // test avoids dividing by zero for an empty text on a button narrower than its margins.
    if (const float room = b.getWidth() - 1.06f * s; labelWidth > room && labelWidth > 0.0f) {
        font = console::font(2, std::max(9.0f, s * room / labelWidth));
        labelWidth = textWidth(font, text);
    }
    const float e = s * 1.04f, gap = s * 0.45f;
    // The icon gives way first when space is short. With s 12 it needs about 31.3 beside the
    // label, so a button of 100 shows it for labels up to about 68.
    const bool withIcon = icon != nullptr && percent < 0 && gap + e + labelWidth + s * 1.12f <= b.getWidth();
    // The box loses the icon's share on its right, so a label centred in it and the icon after it
    // are centred together as one group.
    const juce::Rectangle<float> box(b.getX() + 0.53f * s, r.getY(),
                                     std::max(0.0f, std::max(0.0f, b.getWidth() - 1.06f * s) - (withIcon ? gap + e : 0.0f)),
                                     b.getHeight());
    drawText(g, text, box, font, label, juce::Justification::centred);
    if (withIcon) {
        const float left = box.getCentreX() + labelWidth / 2.0f + gap;
        drawIcon(g, icon, {left, r.getCentreY() - e / 2.0f, e, e}, label, false, 2.0f);
    }
    if (percent >= 0) {
        g.setColour(c.accent);
        // Measured on b and not on r, so the bar stays still when the button is pressed. Values
        // over 100 fill the width and no more.
        g.fillRect(b.getX(), b.getBottom() - 2.0f, b.getWidth() * static_cast<float>(std::min(percent, 100)) / 100.0f,
                   2.0f);
    }
}

float cardButtonLabelSize(float height, bool soft) { return std::clamp(height / (soft ? 2.24f : 2.45f), 10.0f, 15.3f); }

// Uses the same margins as paintCardButton, plus 2 to spare, so a button of this width does not
// have its label shrunk.
int cardButtonTextWidth(const juce::String& text, float height, bool soft) {
    const float s = cardButtonLabelSize(height, soft);
    return static_cast<int>(std::ceil(textWidth(console::font(2, s), text) + 1.06f * s + 2.0f));
}

void paintActionButton(juce::Graphics& g, juce::Rectangle<float> b, int style, const juce::String& text,
                       const char* icon, bool hover, bool down, float labelSize, float cut, int progress,
                       bool enabled) {
    const auto& c = appearance::colours();
    const bool progressMode = progress >= 0;
    // Progress and unknown styles both fall back to the plain look.
    const int look = progressMode || (style != 0 && style != 1) ? 2 : style;
    juce::Colour fill = look == 0   ? (hover ? c.accentHover : c.accent)
                        : look == 1 ? (hover ? c.accentSoftHover : c.accentSoft)
                                    : juce::Colours::white.withAlpha(hover && !progressMode ? 0.15f : 0.09f);
    juce::Colour label = look == 0 ? c.accentInk : look == 1 ? appearance::readableAccent() : c.text;
    // A disabled button that shows progress is not dimmed, so the running operation stays
    // readable.
    if (!progressMode && !enabled) {
        fill = fill.withMultipliedAlpha(0.5f);
        label = label.withMultipliedAlpha(0.5f);
    }
    const juce::Rectangle<float> r = pressed(b, down);
    g.setColour(fill);
    g.fillPath(cutCornerPath(r, cut, 4.0f));

    const juce::Font font = console::font(look == 0 ? 3 : 2, labelSize);
    const float a = std::round(labelSize * 1.13f);
    const float d = textWidth(font, text);
    const bool withIcon = icon != nullptr && !progressMode;
    // Centres label and icon together but never starts left of the margin. At size 13 the margin
    // is 15: on a button 100 wide at 0, a label of 80 with its icon takes 103 and would start at
    // -1.5, so it starts at 15 and runs over on the right.
    const float edge = std::max(b.getX() + b.getWidth() / 2.0f - (withIcon ? (d + a + 8.0f) : d) / 2.0f, b.getX() + a);
    drawText(g, text, {edge, r.getY(), d + 2.0f, b.getHeight()}, font, label, juce::Justification::centredLeft);
    if (withIcon) drawIcon(g, icon, {edge + d + 8.0f, r.getY() + b.getHeight() / 2.0f - a / 2.0f, a, a}, label, false, 2.3f);
    if (progressMode) {
        g.setColour(c.accent);
        g.fillRect(b.getX(), r.getY() + b.getHeight() - 2.0f,
                   b.getWidth() * static_cast<float>(std::clamp(progress, 0, 100)) / 100.0f, 2.0f);
    }
}

void paintQueuedButton(juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down, float labelSize) {
    const juce::Rectangle<float> r = pressed(b, down);
    g.setColour(juce::Colours::white.withAlpha(hover ? 0.15f : 0.09f));
    g.fillPath(cutCornerPath(r, 7.0f, 5.0f));
    drawText(g, text(Text::installQueued), r, console::font(2, labelSize), appearance::colours().text2,
             juce::Justification::centred);
}

void paintIconButton(juce::Graphics& g, juce::Rectangle<float> b, bool hover, bool down) {
    const juce::Rectangle<float> r = pressed(b, down);
    g.setColour(juce::Colours::white.withAlpha(hover ? 0.16f : 0.07f));
    g.fillPath(cutCornerPath(r, 6.0f, 4.0f));
    drawIcon(g, icons::downloadArrow, juce::Rectangle<float>(14.0f, 14.0f).withCentre(r.getCentre()),
             hover ? appearance::readableAccent() : appearance::colours().text2, false, 2.0f);
}

float paintTag(juce::Graphics* g, const juce::String& tag, float right, float top, const TagStyle& style) {
    const juce::String upper = textUpper(tag);
    const juce::Font font = console::font(3, style.textSize).withExtraKerningFactor(0.045f);
    const float width = std::ceil(textWidth(font, upper) + 2.0f * style.margin);
    // The width is worked out before this test, so measuring and drawing share one formula.
    if (g == nullptr) return width;
    const juce::Rectangle<float> box(right - width, top, width, style.height);
    g->setColour(juce::Colour(0xffffca25));
    g->fillPath(cutCornerPath(box, style.cut, 3.0f));
    drawText(*g, upper, box, font, juce::Colour(0xff211900), juce::Justification::centred);
    return width;
}

// Adds a margin on each side and, with an icon, its size and a gap of 8. At size 13 a label of 80
// asks for 110, or 133 with an icon. Pass bold for style 0, which paintActionButton draws in the
// heavier weight.
int actionButtonWidth(const juce::String& label, const char* icon, float labelSize, bool bold) {
    const float p = std::round(labelSize * 1.13f);
    const float iconRoom = icon != nullptr ? p + 8.0f : 0.0f;
    return static_cast<int>(std::ceil(textWidth(console::font(bold ? 3 : 2, labelSize), label) + p + iconRoom + p));
}

}  // namespace torva::nexory::ui
