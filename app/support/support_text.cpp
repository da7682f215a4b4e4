/*
 * Lays out, draws and measures the wrapped texts of the support screens. drawText and drawTitle
 * choose a font and a line pitch and share one routine, whose returned height is the same with or
 * without a graphics context. Callers can therefore measure first and paint later with the same
 * arguments.
 */
#include "app/support/support_text.h"

#include <algorithm>
#include <cmath>

#include "app/look/fonts.h"
#include "app/look/look_and_feel.h"
#include "app/look/paragraph_cache.h"
#include "app/look/text_drawing.h"

namespace torva::nexory::ui::support {
namespace {

float draw(juce::Graphics* g, SpokenLayer* spoken, const juce::String& text, float x, float y, float width,
           const juce::Font& font, float pitch, juce::Colour colour, bool balance, juce::Justification justification) {
    // An empty text or a width of zero takes no height and is not registered as spoken either.
    if (text.isEmpty() || width <= 0.0f) return 0.0f;
    const juce::String shown = text;
    juce::AttributedString string;
    string.append(shown, font, colour);
    string.setWordWrap(juce::AttributedString::byWord);
    string.setJustification(justification);
    // The part of the pitch the font leaves free goes between the lines, half of it above the
    // first. Size 16 at factor 1.5 gives a pitch of 24, so three lines return 72 whatever the
    // font's height.
    const float gap = std::max(0.0f, pitch - font.getHeight());
    const auto& layout = help::laidOut(string, width, gap, balance);
    const float height = static_cast<float>(std::max(1, layout.getNumLines())) * pitch;
    if (g != nullptr) layout.draw(*g, {x, y + gap / 2.0f, width, height + pitch});
    if (spoken != nullptr) spoken->place(text, {x, y, width, height});
    return height;
}

}  // namespace

juce::Font designFont(int weight, float size) {
    if (weight == 5) {
        // Without a current look the typeface is passed as null. Design size 23 asks for a font of
        // 20.
        const auto* look = console::LookAndFeel::current();
        return ui::font(look != nullptr ? look->typeface(5) : nullptr, size / 1.15f);
    }
    return ui::proseFont(weight, size / 1.15f);
}

juce::Font titleFont(float size) { return ui::titleFont(designFont(5, size), size, -0.03f); }

float drawText(juce::Graphics* g, SpokenLayer* spoken, const juce::String& text, float x, float y, float width,
               int weight, float size, float lineFactor, juce::Colour colour, bool balance,
               juce::Justification justification) {
    return draw(g, spoken, text, x, y, width, designFont(weight, size), size * lineFactor, colour, balance,
                justification);
}

float drawTitle(juce::Graphics* g, SpokenLayer* spoken, const juce::String& text, float x, float y, float width,
                float size, float lineHeight, juce::Colour colour) {
    return draw(g, spoken, text, x, y, width, titleFont(size), lineHeight, colour, true, juce::Justification::left);
}

float widthOf(const juce::String& text, int weight, float size) {
    return ui::textWidth(designFont(weight, size), text);
}

float digitWidth(int weight, float size) { return ui::textWidth(designFont(weight, size), "0"); }

}  // namespace torva::nexory::ui::support
