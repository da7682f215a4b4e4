#pragma once
// The process-wide service hooks: function-local static holders that the
// application fills at start-up and that pages, the Shell and workers call
// without a reference to the application object. An empty slot is skipped
// (a bool slot then counts as false). Filled on the message thread before
// any caller exists; emptied by the application's shutdown.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "app/core/settings_hooks.h"

namespace torva::nexory {

namespace incidents {
struct Incident;  // an incident record of the incident reports
}

// The DAW-busy rule's services, called under the rule's own mutex.
struct BusyRuleHooks {
    std::function<bool()> agentServiceRunning;                  // slot 0
    std::function<std::string()> readSilentSince;               // slot 1: "agent-silent-since"
    std::function<void(const std::string&)> writeSilentSince;   // slot 2: empty deletes it
    std::function<void(const std::string&)> log;                // slot 3
};

// Whether a DAW runs, with the last answer kept (the caller asks at most
// once per 2000 ms).
struct DawRunningHook {
    std::function<bool()> check;
    std::int64_t lastCheckMs = 0;
    bool lastResult = false;
};

// The hook's answer, asked again only when 2000 ms have passed since the
// last question (or the clock went back); false while the hook is empty.
// Message thread only.
bool askDawRunning(std::int64_t nowMs);

struct IncidentHooks {
    std::function<void(std::string_view)> event;                                                      // slot 0
    std::function<void(incidents::Incident)> incident;                                                // slot 1
    std::function<void(std::vector<std::string>, std::string, std::string, std::string)> outcome;    // slot 2
};

BusyRuleHooks& busyRuleHooks();
std::function<void(const juce::String&)>& migrationLogHook();
DawRunningHook& dawRunningHook();
std::function<void(const juce::String&, const std::string&)>& linkInstallationHook();
IncidentHooks& incidentHooks();

// Calls incident slot 2 with its arguments moved in; callers check the slot first.
void callOutcomeHook(std::vector<std::string> list, std::string a, std::string b, std::string c);

// The update message and its download address, handed to the panel.
juce::String& updateNoticeSecondText();
juce::String& updateNoticeTexts();

// The folder of downloaded pictures ("visuals" in the per-user data folder),
// a Windows-form path like every path the stand-in machine speaks.
std::string& visualsFolder();

// The picture decoder the picture loaders call for every downloaded picture.
// Until the application sets it: the framework's image readers, for more
// than 4 bytes.
using PictureDecoder = juce::Image (*)(const void* bytes, std::size_t count);
PictureDecoder& pictureDecoder();

// Process-wide values of the start-up.
inline std::atomic<bool> defaultAppearance{false};   // "--default-appearance" was asked
inline std::atomic<bool> languageToChoose{false};    // the language is only a proposal
inline std::atomic<bool> signedInNow{false};         // an account is signed in

namespace folders {
// The path of "install-folders.json" (Windows form), set at start-up.
std::string& file();
}  // namespace folders

}  // namespace torva::nexory
