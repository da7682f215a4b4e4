#pragma once
// The folders the preferences show for each format, and what happens when
// the user picks a folder for a format. This computer's facts (usual
// folders, the folder check, the copies that would move) come in as
// functions, so the rules hold the same for tests and for the shell.
#include <functional>
#include <string>

#include <juce_core/juce_core.h>

#include "app/store/folders/folder_settings.h"
#include "app/store/catalogue/install_state.h"

namespace torva::nexory::folders {

struct Computer {
    // The format's usual folder here; empty when it has none.
    std::function<juce::String(const juce::String& format)> usual;
    // The folder check: 0 usable, else the refusal (folders::Verdict); with
    // `probe` a file is written and removed to prove the folder writable.
    std::function<int(const juce::String& path, bool probe)> verdict;
    // Hosts look in this folder for the format by default.
    std::function<bool(const juce::String& format, const juce::String& path)> isUsual;
    // The maker's copies of the format that a move would take.
    std::function<int(const juce::String& format, const ui::Installed& installed, const Settings& settings)> toMove;
};

// One row per format of "vst3", "vst2", "clap" that has a usual folder here.
ui::FoldersView viewOf(const Settings& settings, const ui::Installed& installed, const Computer& computer);

struct ChoiceCalls {
    std::function<juce::String(const juce::String& format)> usual;
    std::function<int(const juce::String& path, bool probe)> verdict;  // none: every pick is invalid
    // Writes the settings and hands them on; false when the file was not written.
    std::function<bool()> save;
    std::function<void(const juce::String& message)> say;
};

enum class ChoiceResult { refused, saved, notSaved };

// The user picked `path` for `format`. The usual folder removes the
// format's entry; any other folder must pass the check with the probe, or
// its refusal is said and nothing changes. "{format} folder saved." is said
// only once the save succeeded: a failed save's own message stays.
ChoiceResult applyChoice(Settings& settings, const juce::String& format, const std::string& path,
                         const ChoiceCalls& calls);

// Why `path` cannot be the format's folder (the check's refusal, in the
// current language); empty when it can. Said by the open dialog, which
// stays open on a refusal.
juce::String refusalOf(const juce::String& format, const std::string& path, const ChoiceCalls& calls);

}  // namespace torva::nexory::folders
