// The diagnostic as this build runs it: the parts that exist are named here,
// one place, so that the run itself never depends on which probes exist.
#include "app/diagnostic/run.h"

namespace torva::nexory::diagnostic {

RunParts standardParts() { return {}; }

Result run(const Options& options, const std::atomic<bool>* cancel) { return run(options, cancel, standardParts()); }

}  // namespace torva::nexory::diagnostic
