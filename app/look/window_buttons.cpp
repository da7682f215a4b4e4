/*
 * One area function decides where each button lies; painting, hit-testing and the strip component
 * all go through it, so they agree on the same rectangles. Sizes are divided by the zoom, which
 * the zoomed drawing then undoes. The strip keeps a hovered and a pressed index, -1 for none: the
 * mouse methods change them and ask for a repaint, and paint reads them.
 */
#include "app/look/window_buttons.h"

#include <cmath>

#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

bool plainZoom(float zoom) { return zoom <= 0.0f || std::abs(zoom - 1.0f) < 0.0005f; }

}  // namespace

// At zoom 1.25 a button is 37 by 24, so in a width of 800 button 0 starts at 689 and button 2 at
// 763.
juce::Rectangle<int> windowButtonArea(int width, float zoom, int index) {
    const bool plain = plainZoom(zoom);
    const int w = plain ? 46 : juce::roundToInt(46.0f / zoom);
    const int h = plain ? 30 : juce::roundToInt(30.0f / zoom);
    return {width - (3 - index) * w, 0, w, h};
}

int windowButtonAt(int width, float zoom, juce::Point<int> point) {
    for (int i = 0; i < 3; ++i)
        if (windowButtonArea(width, zoom, i).contains(point)) return i;
    return -1;
}

void paintWindowButtons(juce::Graphics& g, int width, float zoom, int hot, bool maximised) {
    const auto& c = appearance::colours();
    const float unit = zoom > 0.0f ? 1.0f / zoom : 1.0f;
    for (int i = 0; i < 3; ++i) {
        const auto b = windowButtonArea(width, zoom, i).toFloat();
        const bool lit = hot == i;
        if (lit) {
            g.setColour(i == 2 ? juce::Colour(0xffc42b1cu) : c.button);
            g.fillRect(b);
        }
        const juce::Colour ink = lit ? (i == 2 ? juce::Colours::white : c.text) : c.muted;
        const auto icon = b.withSizeKeepingCentre(10.0f * unit, 10.0f * unit);
        g.setColour(ink);
        if (i == 0) {
            g.drawLine(icon.getX(), icon.getCentreY(), icon.getRight(), icon.getCentreY(), unit);
        } else if (i == 1) {
            if (maximised) {
                const float o = 2.0f * unit;
                g.drawRect(icon.withTrimmedLeft(o).withTrimmedBottom(o), unit);
                const auto front = icon.withTrimmedRight(o).withTrimmedTop(o);
                // The front square is first filled with the colour behind it, which hides the
                // lines of the back square; the ink must then be set again.
                g.setColour(lit ? c.button : c.app);
                g.fillRect(front);
                g.setColour(ink);
                g.drawRect(front, unit);
            } else {
                g.drawRect(icon, unit);
            }
        } else {
            g.drawLine(icon.getX(), icon.getY(), icon.getRight(), icon.getBottom(), unit);
            g.drawLine(icon.getRight(), icon.getY(), icon.getX(), icon.getBottom(), unit);
        }
    }
}

// Needs `zoom` set beforehand. The bounds come out exactly three buttons wide, which is why at()
// and paint() can pass the strip's own width as the screen's.
void WindowButtons::place(int width) {
    const auto first = windowButtonArea(width, zoom, 0);
    setBounds(first.getUnion(windowButtonArea(width, zoom, 2)));
}

int WindowButtons::at(juce::Point<int> point) const { return windowButtonAt(getWidth(), zoom, point); }

void WindowButtons::paint(juce::Graphics& g) {
    // A held button stays lit even while the pointer is dragged off it.
    const int hot = pressed >= 0 ? pressed : hovered;
    paintWindowButtons(g, getWidth(), zoom, hot, isMaximised && isMaximised());
}

void WindowButtons::mouseMove(const juce::MouseEvent& e) {
    if (const int now = at(e.getPosition()); now != hovered) {
        hovered = now;
        repaint();
    }
}

void WindowButtons::mouseExit(const juce::MouseEvent&) {
    hovered = -1;
    repaint();
}

void WindowButtons::mouseDown(const juce::MouseEvent& e) {
    pressed = at(e.getPosition());
    repaint();
}

void WindowButtons::mouseUp(const juce::MouseEvent& e) {
    const int was = pressed;
    pressed = -1;
    repaint();
    // A press that began outside the buttons, or is released off its button, does nothing.
    if (was < 0 || at(e.getPosition()) != was) return;
    const auto& call = was == 0 ? minimise : was == 1 ? maximise : close;
    if (call) call();
}

}  // namespace torva::nexory::ui
