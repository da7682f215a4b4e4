#pragma once
// What an incident must be before it is stored: its fields checked and
// cleaned (sanitiseIncident), its merge key, and the strict shape of the
// agent contact incidents, whose every field is fixed words and numbers.
#include <optional>
#include <string>
#include <string_view>

#include "app/reports/incidents/incident.h"
#include "app/reports/incidents/incident_scrub.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory::incidents {

std::optional<Incident> sanitiseIncident(Incident incident, const PrivateWords& words);
std::string incidentKey(const Incident& incident);
// Lower case of a-z 0-9 "." "_" "-", at most 64; empty otherwise.
std::string productKey(std::string_view text);
// At most 32 of digits, letters, "+", "." and "-".
bool versionText(std::string_view text);

bool agentContactWordsValid(std::string_view cause);
bool agentContactValid(const Incident& incident, bool pending);
std::string agentContactContext(const std::string& agentVersion);
// The reason word of a reply that tells of lost contact; none when it does not.
std::optional<std::string> agentContactCause(const Reply& reply);
Incident makeAgentContactIncident(const std::string& phase, const std::string& reason, const std::string& agentVersion);

}  // namespace torva::nexory::incidents
