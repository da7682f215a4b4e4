#pragma once
// Small texts of the settings pages built from the text table.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

// "Windows notifications": the system's name put into its text.
juce::String notificationsLabel();

// "1 plugin", else "{n} plugins".
juce::String pluginCount(int count);

}  // namespace torva::nexory::ui
