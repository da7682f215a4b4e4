// The running program: its id and its path as the machine names it.
#include <unistd.h>

#include "platform/processes/process.h"
#include "platform/processes/process_image.h"

namespace platform {

std::string ownProgramPath() { return machinePathText(readImageLink("/proc/self/exe")); }

ProcessId ownProcessId() noexcept { return static_cast<ProcessId>(::getpid()); }

}  // namespace platform
