#pragma once
// The line under the "Help improve our plug-ins" switch. Before usage
// statistics are in service the switch still shows the user's stored
// choice, so its line says what that choice means now: kept, with nothing
// counted yet.
#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

struct Actions;

// `withDetail`: the account page's longer line (what the statistics show).
juce::String improvementNote(const Actions& actions, bool withDetail);

}  // namespace torva::nexory::ui
