#pragma once
// The steps of the updater program as installed: what its verbs and its run
// do, put together from the parts of the updater.
#include "updater/run/updater_main.h"

namespace torva::nexory::updates {

ProgramSteps installedProgramSteps();

}  // namespace torva::nexory::updates
