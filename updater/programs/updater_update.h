#pragma once
// The updater's update of its own program from "updater.zip" and
// "updater.sig": beside the other updates' checks, the new program is read
// back, self-tested under the update file's name and again under the
// program's name after the swap (the old program comes back when that
// fails), and finally its repair verb is run and its lines taken over.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "updater/base/child_program.h"
#include "updater/programs/program_update.h"

namespace torva::nexory::updates {

struct SelfUpdateTimeouts {
    std::chrono::milliseconds selfTest = selfTestTimeout;
    std::chrono::milliseconds repair = repairTimeout;
};

UpdateResult applyUpdaterUpdate(const PendingReader& pending, std::string_view installFolder, const UpdateSeams& seams,
                                const SelfUpdateTimeouts& timeouts = {});

}  // namespace torva::nexory::updates
