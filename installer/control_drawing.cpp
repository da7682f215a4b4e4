// Owner drawing of the five controls: the picture under each control, and
// the marks of its state over it.
#include "installer/background.h"
#include "installer/installer_state.h"
#include "installer/installer_texts.h"
#include "installer/welcome_window.h"

namespace torva::nexory::installer {
namespace {

constexpr const char* busyFontName = "Segoe UI";

juce::Colour colourOf(unsigned rgb) { return juce::Colour(0xFF000000u | rgb); }

// Segoe UI where the machine has it, else the system's sans-serif face.
juce::Font busyFont(float height) {
    static const bool available = juce::Font::findAllTypefaceNames().contains(busyFontName);
    juce::Font font(available ? juce::String(busyFontName) : juce::Font::getDefaultSansSerifFontName(), 10.0f,
                    juce::Font::bold);
    return font.withPointHeight(height);
}

juce::Rectangle<int> inset(int width, int height, int units) {
    const int dx = mulDiv(units, windowWidth, designWidth);
    const int dy = mulDiv(units, windowHeight, designHeight);
    return juce::Rectangle<int>(0, 0, width, height).reduced(dx, dy);
}

}  // namespace

void drawControl(WelcomeWindow& window, int id, juce::Graphics& g, ItemState state, int width, int height) {
    auto* c = window.control(id);
    if (c == nullptr) return;
    g.saveState();
    g.reduceClipRegion(0, 0, width, height);
    // Every control is see-through: the picture carries its look.
    paintBackground(g, c->getX(), c->getY(), width, height);
    if (id == description) {
        g.restoreState();
        return;
    }
    if (id == installButton && busy) {
        const auto r = inset(width, height, 5);
        g.setColour(colourOf(amber));
        g.fillRect(r);
        g.setColour(colourOf(busyText));
        g.setFont(busyFont(static_cast<float>(16 * windowHeight) / designHeight));
        g.drawText(juce::String::fromUTF8(texts::busyInstall.in(french)), r, juce::Justification::centred, false);
        g.restoreState();
        return;
    }
    const bool focusMark = state.focused && keyboardCues;
    const bool hoverMark = hovered == c;
    if (focusMark || hoverMark || state.pressed) {
        g.setColour(colourOf(id == installButton ? dark : amber));
        const auto r = inset(width, height, 3);
        if (focusMark || state.pressed) {
            g.drawRect(r, 1);
        } else {
            // Exactly one pixel while a design unit is under two.
            const int thickness = windowHeight < 2 * designHeight ? 1 : mulDiv(1, windowHeight, designHeight);
            const int fifth = r.getWidth() / 5;
            g.fillRect(r.getX() + fifth, r.getBottom() - thickness, r.getWidth() - 2 * fifth, thickness);
        }
    }
    g.restoreState();
}

}  // namespace torva::nexory::installer
