/*
 * Holds the process's shared hook slots, texts and paths, each built when its accessor is first
 * called. The accessors return references, so an assignment through one is seen by later callers.
 * None of them takes a lock, so filling or emptying a slot must not overlap its use on another
 * thread.
 */
#include "app/core/service_hooks.h"

namespace torva::nexory {
namespace {

juce::Image frameworkDecoder(const void* bytes, std::size_t count) {
    // Input refused here gives a null image without reaching the readers.
    if (bytes == nullptr || count <= 4 || count > static_cast<std::size_t>(std::numeric_limits<int>::max())) return {};
    return juce::ImageFileFormat::loadFrom(bytes, count);
}

}  // namespace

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

std::function<void(const juce::String&, const std::string&)>& linkInstallationHook() {
    static std::function<void(const juce::String&, const std::string&)> hook;
    return hook;
}

bool askDawRunning(std::int64_t nowMs) {
    auto& hook = dawRunningHook();
    if (!hook.check) return false;
    // An answer obtained at 10000 stands until 11999 and is asked again at 12000. A lastCheckMs of
    // 0 means no question was asked yet.
    if (hook.lastCheckMs == 0 || nowMs < hook.lastCheckMs || nowMs - hook.lastCheckMs >= 2000) {
        hook.lastResult = hook.check();
        hook.lastCheckMs = nowMs;
    }
    return hook.lastResult;
}

IncidentHooks& incidentHooks() {
    static IncidentHooks hooks;
    return hooks;
}

void callOutcomeHook(std::vector<std::string> list, std::string a, std::string b, std::string c) {
    // The slot is bound by reference, so the stored function is not copied for the call.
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

namespace folders {
std::string& file() {
    static std::string path;
    return path;
}
}  // namespace folders

}  // namespace torva::nexory
