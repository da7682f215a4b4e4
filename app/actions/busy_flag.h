#pragma once
// Set by the shell's tick while plug-in work is under way (an operation, a
// queue, work waiting for a reading, a migration); the self-update reads it
// before it installs anything, from its own thread.
#include <atomic>

namespace torva::nexory {

inline std::atomic<bool> shellWorking{false};

}  // namespace torva::nexory
