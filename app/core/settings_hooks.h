#pragma once
// The application's settings as the interface reaches them without a
// reference to the application object: process-wide slots the start-up
// fills. An empty slot is skipped by its callers.
#include <atomic>
#include <functional>

namespace torva::nexory {

struct SettingHook {
    std::function<bool()> get;
    std::function<void(bool)> set;
};

SettingHook& loginItemSetting();
SettingHook& notificationsSetting();
SettingHook& updateReportsSetting();
// Usage counting is running.
std::function<bool()>& usageHook();
// Shows a system notification now.
std::function<void()>& notifyHook();
// Opens the system's notification settings.
std::function<void()>& notificationSettingsHook();
// Restarts the application's update check now.
std::function<void()>& checkUpdatesNowHook();

// The notification state the tray reported last: 1 (the start value, and
// the only one the Windows tray reports), 0 when the system refuses
// notifications, 2 when it holds them back.
std::atomic<int>& notificationPermission();

}  // namespace torva::nexory
