/*
 * Keeps the slots as function-local statics, built on first use, and hands out references so that
 * what the start-up assigns reaches later callers.
 */
#include "app/core/settings_hooks.h"

namespace torva::nexory {

SettingHook& loginItemSetting() {
    static SettingHook hook;
    return hook;
}

SettingHook& notificationsSetting() {
    static SettingHook hook;
    return hook;
}

SettingHook& updateReportsSetting() {
    static SettingHook hook;
    return hook;
}

std::function<bool()>& usageHook() {
    static std::function<bool()> hook;
    return hook;
}

std::function<void()>& notifyHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& notificationSettingsHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& checkUpdatesNowHook() {
    static std::function<void()> hook;
    return hook;
}

// Atomic, so the state can be stored on one thread and read on another without a lock.
std::atomic<int>& notificationPermission() {
    static std::atomic<int> state{1};
    return state;
}

}  // namespace torva::nexory
