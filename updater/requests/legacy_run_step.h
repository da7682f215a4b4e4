#pragma once
// The legacy pass as a step of the updater run: the run's pending folder and
// grant lookup handed to the former-edition code, over "Updates\removed".
#include <string>
#include <vector>

#include "updater/run/updater_main.h"

namespace torva::nexory::updates {

std::vector<std::string> applyLegacyRequestStep(PendingFolder& pending, const RunFolders& folders,
                                                const GrantLookup& grantLookup);

// Puts the legacy pass into the run's steps.
void addLegacySteps(ProgramSteps& steps);

}  // namespace torva::nexory::updates
