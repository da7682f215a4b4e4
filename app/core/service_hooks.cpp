#include "app/core/service_hooks.h"

namespace torva::nexory {
namespace {

juce::Image frameworkDecoder(const void* bytes, std::size_t count) {
    if (bytes == nullptr || count <= 4 || count > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
    return juce::ImageFileFormat::loadFrom(bytes, count);
}

}  // namespace

std::function<void()>& notifyHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& notificationSettingsHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<bool()>& reducedMotionHook() {
    static std::function<bool()> hook;
    return hook;
}

BusyRuleHooks& busyRuleHooks() {
    static BusyRuleHooks hooks;
    return hooks;
}

std::function<void(const juce::String&)>& migrationLogHook() {
    static std::function<void(const juce::String&)> hook;
    return hook;
}

DawRunningHook& dawRunningHook() {
    static DawRunningHook hook;
    return hook;
}

SettingPair& notificationsSetting() {
    static SettingPair pair;
    return pair;
}

SettingPair& loginItemSetting() {
    static SettingPair pair;
    return pair;
}

SettingPair& updateReportsSetting() {
    static SettingPair pair;
    return pair;
}

std::function<void()>& checkUpdatesNowHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(const juce::String&, const std::string&)>& linkInstallationHook() {
    static std::function<void(const juce::String&, const std::string&)> hook;
    return hook;
}

std::function<bool()>& usageHook() {
    static std::function<bool()> hook;
    return hook;
}

IncidentHooks& incidentHooks() {
    static IncidentHooks hooks;
    return hooks;
}

void callOutcomeHook(std::vector<std::string> list, std::string a, std::string b, std::string c) {
    if (auto& slot = incidentHooks().outcome) slot(std::move(list), std::move(a), std::move(b), std::move(c));
}

juce::String& updateNoticeSecondText() {
    static juce::String text;
    return text;
}

juce::String& updateNoticeTexts() {
    static juce::String text;
    return text;
}

std::string& visualsFolder() {
    static std::string folder;
    return folder;
}

PictureDecoder& pictureDecoder() {
    static PictureDecoder decoder = frameworkDecoder;
    return decoder;
}

namespace usage {
Hooks& hooks() {
    static Hooks hooks;
    return hooks;
}
std::function<void(const juce::String&)>& installHook() {
    static std::function<void(const juce::String&)> hook;
    return hook;
}
}  // namespace usage

namespace folders {
std::string& file() {
    static std::string path;
    return path;
}
}  // namespace folders

}  // namespace torva::nexory
