/*
 * Keeps the process-wide slots as function-local statics, each built the first time it is asked
 * for, so there is no initialisation order between files to respect. Callers receive a reference
 * and both fill and call the slot through it.
 */
#include "app/reports/usage/usage_hooks.h"

namespace torva::nexory::usage {

SettingHook& hookConsent() {
    static SettingHook hook;
    return hook;
}

std::function<bool()>& hookApplies() {
    static std::function<bool()> hook;
    return hook;
}

SettingHook& hookImprovement() {
    static SettingHook hook;
    return hook;
}

std::function<bool()>& hookSaidNo() {
    static std::function<bool()> hook;
    return hook;
}

std::function<void()>& hookAskAgain() {
    static std::function<void()> hook;
    return hook;
}

Hooks& hooks() {
    static Hooks slots;
    return slots;
}

std::function<void(const juce::String&, const std::string&)>& signInHook() {
    static std::function<void(const juce::String&, const std::string&)> hook;
    return hook;
}

std::function<void(const juce::String&)>& installHook() {
    static std::function<void(const juce::String&)> hook;
    return hook;
}

// Assigning an empty value also releases whatever a function had captured. A slot added to this
// file needs its own line here, or it stays filled after the rest are emptied.
void clearHooks() {
    hookConsent() = {};
    hookApplies() = {};
    hookImprovement() = {};
    hookSaidNo() = {};
    hookAskAgain() = {};
    hooks() = {};
    signInHook() = {};
    installHook() = {};
    usageHook() = {};
}

}  // namespace torva::nexory::usage
