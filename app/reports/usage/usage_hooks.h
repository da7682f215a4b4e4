#pragma once
// The usage statistics as the interface reaches them without a reference
// to the application object: process-wide slots the application's usage
// start-up fills. An empty slot is skipped (a bool slot counts as false).
#include <cstdint>
#include <functional>
#include <string>

#include <juce_core/juce_core.h>

#include "app/core/settings_hooks.h"

namespace torva::nexory::usage {

// Statistics linked to the account ("fast support"): on, and the answer.
SettingHook& hookConsent();
// They apply to the signed-in account.
std::function<bool()>& hookApplies();
// Statistics not linked to the account ("help improve our plug-ins").
SettingHook& hookImprovement();
// The account answered no to the usage question.
std::function<bool()>& hookSaidNo();
// Asks the usage question again (Support's request).
std::function<void()>& hookAskAgain();

// Slot 0: the page shown ("plugins", "product", ...); slot 1: an
// operation's outcome ("install" with "ok", "failed" or "cancelled") and
// its duration in milliseconds.
struct Hooks {
    std::function<void(const std::string& screen)> screen;
    std::function<void(const std::string& action, const std::string& outcome, std::int64_t ms)> action;
};
Hooks& hooks();

// The account reading learned who is signed in (an empty text when nobody)
// and the agent's version.
std::function<void(const juce::String& account, const std::string& agentVersion)>& signInHook();
// An install operation was queued for the product.
std::function<void(const juce::String& product)>& installHook();

// Empties every slot above and the core's usage slot.
void clearHooks();

}  // namespace torva::nexory::usage
