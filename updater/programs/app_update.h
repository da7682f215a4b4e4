#pragma once
// The desktop application's program update from "update.zip", "update.sig"
// and "update.version" in the pending folder. The application is usually
// running: its program is set aside under another name, never overwritten,
// and the application relaunches itself afterwards.
#include <string_view>

#include "updater/programs/program_update.h"

namespace torva::nexory::updates {

UpdateResult applyAppUpdate(const PendingReader& pending, std::string_view installFolder, const UpdateSeams& seams);

}  // namespace torva::nexory::updates
