/*
 * Holds process-wide function slots, each created empty on first use and returned by reference, so
 * one part of the program can assign a slot and another call it. Test the plain function slots
 * before calling them.
 */
#include "app/reports/usage_hooks.h"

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

std::function<void(const char*, const char*, const juce::String*)>& hookAction() {
    static std::function<void(const char*, const char*, const juce::String*)> hook;
    return hook;
}

}  // namespace torva::nexory::usage
