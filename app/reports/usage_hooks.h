#pragma once
// The usage statistics' consent and question state as the interface reaches
// it: process-wide slots the application's usage start-up fills. An empty
// slot leaves the matching page actions out.
#include <functional>

#include <juce_core/juce_core.h>

#include "app/core/settings_hooks.h"

namespace torva::nexory::usage {

// Usage statistics linked to the account.
SettingHook& hookConsent();
// They apply to the signed-in account.
std::function<bool()>& hookApplies();
// Statistics not linked to the account.
SettingHook& hookImprovement();
// The account answered no to the usage question.
std::function<bool()>& hookSaidNo();
// Asks the usage question again.
std::function<void()>& hookAskAgain();
// Records an action's outcome: name, outcome, optional detail.
std::function<void(const char* name, const char* outcome, const juce::String* detail)>& hookAction();

}  // namespace torva::nexory::usage
