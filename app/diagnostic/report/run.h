#pragma once
// The read-only diagnostic: nine sections, each on its own detached thread
// under its own time budget, waited for behind a gate, assembled into the
// report, advised on, prepared twice (with and without file names) and
// rendered. Late section threads own only shared objects, so a run may
// return while some of them still read.
#include <atomic>
#include <functional>

#include <juce_core/juce_core.h>

#include "app/diagnostic/advice/client_advice.h"
#include "app/diagnostic/scrub/masked_names.h"
#include "app/diagnostic/base/options.h"
#include "app/diagnostic/base/places.h"
#include "app/diagnostic/report/result.h"
#include "app/diagnostic/base/section.h"

namespace torva::nexory::diagnostic {

// What a run is made of: where the computer keeps things, the section
// bodies, the names to mask, the advice and the client findings. A part
// left empty is skipped (an empty body finishes at once with nothing
// written). Tests give their own parts, clock and thread starter.
struct RunParts {
    std::function<platform::Places(const Options&)> places;
    std::function<MaskedNames(const Env&)> maskedNames;
    std::function<juce::var(const juce::var& report, const Options&)> advise;
    std::function<Findings(const juce::var& report, const Options&)> clientFindings;

    SectionBody computer;
    SectionBody network;
    SectionBody nexory;
    SectionBody daws;
    SectionBody plugins;
    SectionBody crashes;
    SectionBody dawLogs;
    SectionBody audio;
    SectionBody systemLog;

    SteadyClock clock;  // empty: the steady clock
    // Starts one detached thread running the function; throws as
    // std::thread does when it cannot. Empty: a detached std::thread.
    std::function<void(std::function<void()>)> startThread;
};

// The parts this build's diagnostic runs with.
RunParts standardParts();

// Blocking. `cancel` may be null; once it reads true the run returns a
// cancelled result within about 100 ms. Throws only when a section thread
// cannot be started (threads started before it see the stop flag).
Result run(const Options& options, const std::atomic<bool>* cancel);
Result run(const Options& options, const std::atomic<bool>* cancel, const RunParts& parts);

// Section threads of all runs started and not yet finished.
int sectionThreadsRunning();

}  // namespace torva::nexory::diagnostic
