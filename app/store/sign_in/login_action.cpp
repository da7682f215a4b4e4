/*
 * Draws the sign-in buttons from vector paths and palette colours, reading the theme afresh on
 * each paint. The text button takes its colours from primary(), which setConsolePrimary can switch
 * through a component property, then shades the fill for hover and press and centres text and icon
 * as one block. The two text colours that setConsolePrimary stores in the button stay as they were
 * until it is called again, so a palette change reaches them only through another call.
 */
#include "app/store/sign_in/login_action.h"

#include <algorithm>
#include <cmath>

#include "app/look/fonts.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/theme_palettes.h"
#include "app/look/focus_rings.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

namespace {

// Applies f to red, green and blue and leaves alpha alone. Rounding and clamping come before the
// cast, because a value outside 0 to 255 would otherwise wrap in the 8-bit channel.
juce::Colour mapChannels(juce::Colour c, float (*f)(float, float), float amount) {
    const auto ch = [&](juce::uint8 v) {
        return static_cast<juce::uint8>(std::clamp(std::lround(f(static_cast<float>(v), amount)), 0L, 255L));
    };
    return juce::Colour(ch(c.getRed()), ch(c.getGreen()), ch(c.getBlue()), c.getAlpha());
}

// The body runs from y + 2.5 to y + 15.5, so its middle is at y + 9; the caller passes mid - 9 to
// centre it on the text.
void drawEnvelope(juce::Graphics& g, float x, float y) {
    juce::Path p;
    p.addRoundedRectangle(x + 0.5f, y + 2.5f, 17.0f, 13.0f, 2.0f);
    p.startNewSubPath(x + 1.0f, y + 4.0f);
    p.lineTo(x + 9.0f, y + 10.0f);
    p.lineTo(x + 17.0f, y + 4.0f);
    g.strokePath(p, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

// The strokes span y + 1 to y + 13, with the middle at y + 7, hence the caller's mid - 7.
void drawArrow(juce::Graphics& g, float x, float y) {
    juce::Path p;
    p.startNewSubPath(x + 1.0f, y + 13.0f);
    p.lineTo(x + 13.0f, y + 1.0f);
    p.lineTo(x + 13.0f, y + 12.0f);
    p.startNewSubPath(x + 13.0f, y + 1.0f);
    p.lineTo(x + 2.0f, y + 1.0f);
    g.strokePath(p, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

}  // namespace

// Divides each channel's distance from 255 by 1 + amount, so white stays white and nothing
// overshoots. With 0.09, a channel of 51 becomes 255 - 204 / 1.09, rounded to 68.
juce::Colour brightened(juce::Colour c, float amount) {
    return mapChannels(c, [](float v, float a) { return 255.0f - (255.0f - v) / (1.0f + a); }, amount);
}

// Divides each channel by 1 + amount, so black stays black: with 0.08, 197 becomes 182. The amount
// must stay above -1 here and in brightened, or the divisor reaches zero.
juce::Colour darkened(juce::Colour c, float amount) {
    return mapChannels(c, [](float v, float a) { return v / (1.0f + a); }, amount);
}

void setConsolePrimary(juce::TextButton& button, bool primary) {
    button.getProperties().set("consolePrimary", primary);
    const auto& c = appearance::colours();
    const juce::Colour ink = primary ? c.accentInk : c.text2;
    button.setColour(juce::TextButton::textColourOffId, ink);
    button.setColour(juce::TextButton::textColourOnId, ink);
    button.repaint();
}

// A button that never had the property set reads as false, since a missing property is a void var.
// Kind 1 is primary whatever the property says.
bool LoginAction::primary() const {
    return kind == 1 || static_cast<bool>(getProperties()["consolePrimary"]);
}

void LoginAction::paintButton(juce::Graphics& g, bool highlighted, bool down) {
    const auto& c = appearance::colours();
    const bool dark = appearance::darkTheme();
    const bool isPrimary = primary();
    const auto bounds = getLocalBounds().toFloat();

    juce::Colour fill, ink;
    if (isPrimary) {
        fill = dark ? juce::Colour(0xffffc533) : juce::Colour(0xff161615);
        ink = dark ? juce::Colour(0xff191711) : juce::Colour(0xfffffdf6);
        if (highlighted) fill = brightened(fill, 0.09f);
    } else {
        fill = highlighted ? c.buttonHover : c.button;
        ink = c.text;
    }
    // Runs after the hover shade, so a primary button that is both hovered and pressed is
    // brightened first and then darkened.
    if (down) fill = darkened(fill, 0.08f);

    if (kind != 3 || highlighted || down) {
        g.setColour(fill);
        g.fillPath(cutCornerPath(bounds, 5.0f, 11.0f));
    }
    if (!isPrimary && kind != 3) {
        g.setColour(c.divider);
        // A stroke is centred on its path; the half-pixel inset keeps the whole 1 px line inside
        // the bounds, where the component's clip would otherwise cut its outer half.
        g.strokePath(cutCornerPath(bounds.reduced(0.5f), 5.0f, 11.0f), juce::PathStrokeType(1.0f));
    }
    if (ui::showsFocusRing(*this)) {
        g.setColour(ink);
        g.strokePath(cutCornerPath(bounds.reduced(3.0f), 4.0f, 9.0f), juce::PathStrokeType(1.5f));
    }

    const juce::Font f = ui::proseFont(isPrimary ? 3 : 1, kind == 3 ? 14.0f : 14.5f);
    const float room = (kind == 1 || kind == 2) ? 30.0f : 0.0f;
    // Text and icon share one centred block, 12 px short of the width at most, and the outer max
    // keeps a very narrow button from a negative width. For kind 2, 300 px wide with textW 120,
    // the block starts at 150 - 75 = 75, the envelope sits there and the text starts at 105.
    const float textW = std::max(0.0f, std::min(textWidth(f, getButtonText()) + 2.0f, bounds.getWidth() - room - 12.0f));
    const float blockX = bounds.getCentreX() - (textW + room) / 2.0f;
    const float textX = kind == 2 ? blockX + room : blockX;
    const float mid = bounds.getCentreY();
    g.setColour(ink);
    g.setFont(f);
    // Keeps to one line, squeezing the glyphs to 87% of their width at most before the text is
    // shortened with an ellipsis.
    g.drawFittedText(getButtonText(), juce::Rectangle<float>(textX, bounds.getY(), textW, bounds.getHeight()).toNearestInt(),
                     juce::Justification::centred, 1, 0.87f);
    if (kind == 2) drawEnvelope(g, textX - 30.0f, mid - 9.0f);
    if (kind == 1) drawArrow(g, textX + textW + 14.0f, mid - 7.0f);
}

void LoginThemeButton::paintButton(juce::Graphics& g, bool highlighted, bool down) {
    const auto& c = appearance::colours();
    const auto area = getLocalBounds().toFloat().withSizeKeepingCentre(36.0f, 36.0f);
    if (highlighted || down) {
        g.setColour(c.chipHover);
        g.fillEllipse(area);
    }
    if (ui::showsFocusRing(*this)) {
        g.setColour(c.text);
        g.drawEllipse(area.reduced(0.5f), 1.0f);
    }
    const float cx = area.getCentreX(), cy = area.getCentreY();
    juce::Path icon;
    if (appearance::darkTheme()) {
        icon.addEllipse(cx - 4.0f, cy - 4.0f, 8.0f, 8.0f);
        // Eight rays 45 degrees apart run from radius 7 to 10, leaving a gap round the disc of
        // radius 4. For i = 2 the ray points straight down, as y grows downwards.
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * juce::MathConstants<float>::pi / 4.0f;
            icon.startNewSubPath(cx + 7.0f * std::cos(a), cy + 7.0f * std::sin(a));
            icon.lineTo(cx + 10.0f * std::cos(a), cy + 10.0f * std::sin(a));
        }
    } else {
        icon.startNewSubPath(cx - 1.0f, cy - 9.0f);
        icon.cubicTo(cx - 13.0f, cy - 7.0f, cx - 9.0f, cy + 10.0f, cx + 1.0f, cy + 9.0f);
        icon.quadraticTo(cx + 7.0f, cy + 8.0f, cx + 9.0f, cy + 2.0f);
        icon.cubicTo(cx + 2.0f, cy + 5.0f, cx - 4.0f, cy - 1.0f, cx - 1.0f, cy - 9.0f);
        icon.closeSubPath();
    }
    g.setColour(c.text);
    g.strokePath(icon, juce::PathStrokeType(1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

}  // namespace torva::nexory::ui
