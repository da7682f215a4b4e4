/*
 * Keyboard focus drives both the blink timer and visibility: placing the caret starts or stops the
 * timer, and each tick toggles the caret through step.
 */
#include "app/look/resting_caret.h"

namespace torva::nexory::ui {

RestingCaret::RestingCaret(juce::Component* keyFocusOwner) : juce::CaretComponent(keyFocusOwner), owner(keyFocusOwner) {}

bool RestingCaret::shown() const {
    return owner == nullptr || (owner->hasKeyboardFocus(false) && !owner->isCurrentlyBlockedByAnotherModalComponent());
}

// Restarting the timer on every placement gives a moved caret a full 380 ms before its next
// toggle.
void RestingCaret::setCaretPosition(const juce::Rectangle<int>& characterArea) {
    // Not the framework's own placing: it starts a blink that never stops.
    if (owner == nullptr || owner->hasKeyboardFocus(false))
        blink.startTimer(380);
    else
        blink.stopTimer();
    setVisible(shown());
    setBounds(characterArea.withWidth(2));
}

// When shown is false the caret only ever hides, so losing focus leaves it hidden before the timer
// stops.
void RestingCaret::step() {
    setVisible(shown() && !isVisible());
    if (owner != nullptr && !owner->hasKeyboardFocus(false)) blink.stopTimer();
}

}  // namespace torva::nexory::ui
