#pragma once
// How the migration drives the plug-in installer: the pass over the install
// requests (look first, ask before replacing), one install or look, the
// reinstall of one format during a restore, the removal of one format, and
// the words that describe an installer failure. Each call blocks until the
// installer has finished.
#include <atomic>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/installer.h"
#include "app/migration/migration_plan.h"

namespace torva::nexory::migration {

struct RunResult {
    std::vector<replace::Copy> questions;
    std::vector<std::pair<replace::Request, replace::Outcome>> results;
};

using RequestStep = std::function<replace::Outcome(const replace::Request& request)>;

RunResult runRequestList(std::vector<replace::Request> requests, replace::Answer answer, const RequestStep& look,
                         const RequestStep& install, const std::function<bool()>& stop);

// The delivery with only the artifacts of that format; void when none.
juce::var deliveryForFormat(const juce::var& delivery, const juce::String& format);
// "question-unanswered", "daw-holds-file" or the failure word, the failed
// step, "NOT everything put back", then the progress text in parentheses.
juce::String progressWords(const InstallProgress& progress);

struct InstallDriver {
    Installer* installer = nullptr;
    std::function<juce::var(const juce::String& name, bool fresh, const std::atomic<bool>* stop)> links;
    const std::atomic<bool>* stopping = nullptr;
    std::function<void(std::chrono::milliseconds)> pause;  // empty: sleeps

    replace::Outcome runInstaller(const Plan& plan, const juce::String& name, juce::var delivery, replace::Answer answer,
                                  bool lookOnly, juce::String& failure, const std::function<void(int)>& progress) const;
    bool reinstallFormat(const Plan& plan, const juce::String& name, const juce::String& format) const;
    // The result is not looked at by the restore; false without an installer.
    bool removeFormat(const Plan& plan, const juce::String& name, const juce::String& format) const;

private:
    // Polls every 200 ms while busy; the success flag, or false when it did not start.
    bool waitFor(const std::function<bool()>& start, const std::function<void(int)>& progress, bool* started) const;
};

}  // namespace torva::nexory::migration
