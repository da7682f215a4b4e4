// The running program: its id and its path as the machine names it.
#include <unistd.h>

#include <filesystem>

#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"
#include "platform/processes/process_image.h"

namespace platform {

std::string ownProgramPath() { return machinePathText(readImageLink("/proc/self/exe")); }

std::string currentFolderPath() {
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    if (ec) return {};
    return fromHostPath(here).value_or(std::string());
}

ProcessId ownProcessId() noexcept { return static_cast<ProcessId>(::getpid()); }

}  // namespace platform
