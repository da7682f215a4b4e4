#pragma once
// Puts the program restores and the application and agent updates into the
// updater's run steps: the run's pending folder, the service log and the
// real waits and publisher check.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "updater/programs/program_update.h"
#include "updater/run/updater_main.h"

namespace torva::nexory::updates {

// `wait`: the waits of the updates (real sleeps when empty).
void addProgramUpdateSteps(ProgramSteps& steps, RunWait wait = {});

// The pending-folder read of a pass, as the program updates take it.
PendingReader pendingReaderOf(PendingFolder& folder);

// The version text of a program image ("a.b.c"), none when it carries none.
std::optional<std::string> versionTextOfImage(const std::vector<std::uint8_t>& image);

}  // namespace torva::nexory::updates
