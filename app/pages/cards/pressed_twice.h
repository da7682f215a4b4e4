#pragma once
// The guard of buttons that start work: one double click must not start an
// operation twice.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

// True when the key was pressed before, this press is not earlier than that
// one and it came within the double-click time-out. Every press, refused or
// not, becomes the key's last press. Message thread only.
bool pressedTwice(const juce::String& key, double nowMs);

}  // namespace torva::nexory::ui
