/*
 * Draws a fixed ring with a quarter arc turning on it. Becoming visible starts the timer and
 * hiding stops it; each tick advances `angle` and asks for a repaint, and paint() draws the arc at
 * that angle.
 */
#include "app/look/spinner.h"

#include <algorithm>

#include "app/look/tokens.h"

namespace torva::nexory::ui {
namespace {

class SpinnerHandler : public juce::AccessibilityHandler {
public:
    explicit SpinnerHandler(Spinner& spinner)
        : juce::AccessibilityHandler(spinner, juce::AccessibilityRole::progressBar) {}
    // Without a title the spinner is left out for screen readers.
    juce::AccessibleState getCurrentState() const override {
        auto state = juce::AccessibilityHandler::getCurrentState();
        return getTitle().isEmpty() ? state.withIgnored() : state;
    }
};

}  // namespace

void Spinner::visibilityChanged() {
    if (isVisible())
        startTimerHz(30);
    else
        stopTimer();
}

void Spinner::timerCallback() {
    // At 30 ticks a second this is 6 radians, just under one turn.
    angle += 0.2f;
    repaint();
}

void Spinner::paint(juce::Graphics& g) {
    const auto& c = appearance::colours();
    const auto b = getLocalBounds().toFloat();
    // The 4 pixel stroke reaches 2 pixels outside the ellipse, so the inset of 3 keeps it within
    // the bounds; tiny sizes stop at 0.
    const juce::Rectangle<float> r(b.getX() + 3.0f, b.getY() + 3.0f, std::max(b.getWidth() - 6.0f, 0.0f),
                                   std::max(b.getHeight() - 6.0f, 0.0f));
    g.setColour(c.ring);
    g.drawEllipse(r, 4.0f);
    juce::Path arc;
    arc.addCentredArc(r.getCentreX(), r.getCentreY(), r.getWidth() / 2.0f, r.getHeight() / 2.0f, angle, 0.0f,
                      juce::MathConstants<float>::halfPi, true);
    g.setColour(c.accent);
    g.strokePath(arc, juce::PathStrokeType(4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

std::unique_ptr<juce::AccessibilityHandler> Spinner::createAccessibilityHandler() {
    return std::make_unique<SpinnerHandler>(*this);
}

}  // namespace torva::nexory::ui
