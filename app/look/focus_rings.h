#pragma once
// Focus rings show where the keys act: after Tab or an arrow moved the
// focus, not after a click. A click anywhere hides them until the keys move
// the focus again; focus handed back by a closing dialog keeps the manner of
// the last move.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// Whether the keyboard moved the focus last (false until it does).
bool keysMoveFocus();
// The component has the keyboard focus and its ring is to be drawn.
bool showsFocusRing(const juce::Component& component);
// Sets the manner of the last move: tests play it, and the main window
// says so when it hands a Tab's focus inside itself.
void setKeysMoveFocus(bool keys);

}  // namespace torva::nexory::ui
