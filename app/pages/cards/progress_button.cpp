/*
 * Paints one frame of an operation's button from the values the caller supplies, keeping no state
 * of its own. The fills come first, clipped to the button's shape, and the labels go on top of
 * them.
 */
#include "app/pages/cards/progress_button.h"

#include <algorithm>

#include "app/look/look_and_feel.h"
#include "app/look/shapes.h"
#include "app/look/text_drawing.h"
#include "app/look/tokens.h"

namespace torva::nexory::ui {

void paintProgressButton(juce::Graphics& g, juce::Rectangle<float> b, float labelSize, double progress, double flash,
                         const juce::String& text, const juce::String& flashText) {
    const auto& c = appearance::colours();
    const juce::Path shape = cutCornerPath(b, 7.0f, 5.0f);
    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.fillPath(shape);
    // Clamped before scaling, so the fill stays within the button: 0.25 of a width of 200 gives
    // 50, and 1.3 gives 200.
    const float done = b.getWidth() * static_cast<float>(std::clamp(progress, 0.0, 1.0));
    const float f = static_cast<float>(std::clamp(flash, 0.0, 1.0));
    {
        // The clip to the shape ends with this scope, so it does not apply to the labels below.
        juce::Graphics::ScopedSaveState saved(g);
        g.reduceClipRegion(shape);
        g.setColour(c.accent.withAlpha(0.3f));
        g.fillRect(b.withWidth(done));
        const float line = std::min(b.getHeight(), 2.0f);
        g.setColour(c.accent);
        g.fillRect(b.getX(), b.getBottom() - line, done, line);
        if (f > 0.0f) {
            g.setColour(c.accent.withAlpha(f));
            g.fillRect(b);
        }
    }
    const juce::Font bold = console::font(3, labelSize);
    if (f > 0.0f) drawText(g, flashText, b, bold, c.accentInk.withAlpha(f), juce::Justification::centred);
    drawText(g, text, b, bold, c.text.withAlpha(1.0f - f), juce::Justification::centred);
}

}  // namespace torva::nexory::ui
