#pragma once
// The first keys of the "nexory" section: "app", "agent" and "service", the
// facts about the three installed programs (present, version, running,
// signature) and the agent's and the updater's services (state, last exit
// code, start type). Services are only queried, never started.
#include <set>
#include <string>

#include <juce_core/juce_core.h>

#include "app/diagnostic/base/machine_file.h"
#include "app/diagnostic/base/section.h"

namespace torva::nexory::diagnostic::platform {

class ProgramProbe {
public:
    explicit ProgramProbe(const Env& env);
    // {"present", "version", "running", signature keys}; the last two on
    // the real machine only.
    juce::var program(const std::string& fileName) const;
    const File& installFolder() const { return installFolder_; }

private:
    File installFolder_;
    const Env& env_;
    std::set<std::string> runningNames_;  // executable names, lower case
};

// Adds "state", "lastExit" and "startType" on the real machine.
juce::var serviceState(const Env& env, juce::var facts, const std::string& serviceName);

void nexoryFacts(Env& env, Section& section);

}  // namespace torva::nexory::diagnostic::platform
