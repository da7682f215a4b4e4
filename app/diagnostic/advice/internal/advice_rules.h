#pragma once
// What the advice families share during one pass of the engine.
#include <set>
#include <string>

#include <juce_core/juce_core.h>

#include "app/diagnostic/base/options.h"

namespace torva::nexory::diagnostic::advice {

struct Pass {
    const Options& options;
    juce::var& list;
    juce::var sections, computer, network, nexory, daws, plugins, crashes, dawLogs, agent, app;
    bool isWindows = false;
    std::set<std::string> ownEditionNames;  // lower-cased "ours" names of the current and former editions
    bool migrationFailed = false;
};

// Families 6 to 10: DAW places, duplicates, own plug-ins, plug-in folders,
// Harbelle places.
void dawPlaces(Pass& pass);
void duplicates(Pass& pass);
void ownPlugins(Pass& pass);
void pluginFolders(Pass& pass);
void harbellePlaces(Pass& pass);
// Families 11 to 13: blocked installs, DAW logs, crashes.
void blockedInstalls(Pass& pass);
void dawLogLines(Pass& pass);
void crashes(Pass& pass);

std::string upper(const std::string& text);
std::string decimal(long long value);

}  // namespace torva::nexory::diagnostic::advice
