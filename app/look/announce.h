#pragma once
// Announcements to screen readers. The framework posts them to the system's
// screen reader where it has one; the listener lets the rest of the program
// (and tests) hear what was said.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace torva::nexory::ui {

// Posts the text at medium priority, then tells the listener.
void announce(const juce::String& text);

// The listener of every announcement; empty for none.
std::function<void(const juce::String&)>& announcementListener();

}  // namespace torva::nexory::ui
