// The running program: its id and its path as the machine names it.
#include <unistd.h>

#include <filesystem>

#include "platform/process.h"
#include "platform/machine.h"
#include "platform/process_image.h"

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
