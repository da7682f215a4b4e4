#pragma once
// The steps of the updater program as installed: what its verbs and its run
// do, put together from the parts of the updater.
#include "updater/programs/program_update.h"
#include "updater/run/updater_main.h"

namespace torva::nexory::updates {

// `wait`: the waits of the self-update and the uninstall (real sleeps when empty).
ProgramSteps installedProgramSteps(RunWait wait = {});

}  // namespace torva::nexory::updates
