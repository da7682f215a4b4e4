#pragma once
// One crash event of the Application log as an incident, or none: a crash
// of the application or of the agent, or of a host program inside one of
// the maker's plug-ins, with its cause, the faulting module's facts and the
// installed copy it belongs to.
#include <functional>
#include <optional>
#include <string>

#include <juce_core/juce_core.h>

#include "app/reports/incidents/incident.h"

namespace torva::nexory::incidents {

// What the application knows of an installed plug-in file; all empty when
// it is not in the inventory.
struct Known {
    std::string product;
    std::string version;
    std::string format;
};

using KnownLookup = std::function<Known(const std::string& module)>;

std::optional<Incident> crashReport(const juce::var& fields, const KnownLookup& lookup);
void appendModuleFacts(Incident& incident, const juce::var& fields);
std::string frameText(const std::string& frame, const std::string& process);
// The application or the agent (never the maker's test programs).
bool isOwnProgram(const std::string& process);

}  // namespace torva::nexory::incidents
