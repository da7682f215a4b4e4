#pragma once
// The framework's text editor keeps a global mouse listener for its whole
// life. Only the touch keyboard's dismissal by an outside click reads it (off
// unless an editor asks for it, and none of ours does), but while any global
// mouse listener exists the framework asks the X server where the pointer is
// ten times a second, in an idle window too.
#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// Takes the editor's listener off the desktop. Done for every editor as the
// look and feel makes its caret, in the editor's constructor.
void dropGlobalPointerWatch(juce::TextEditor& editor);

// The number of global mouse listeners (a test's look at what keeps the
// framework asking for the pointer).
int globalMouseListenerCount();

}  // namespace torva::nexory::ui
