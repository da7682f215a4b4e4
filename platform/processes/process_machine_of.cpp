// Which stand-in machine a process was started in, from the root its initial
// environment names: every machine's programs run on the one host.
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/machine_standin.h"
#include "platform/processes/proc_file.h"
#include "platform/processes/process_image.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// The initial environment of a process; empty when it is gone or hidden.
std::string environmentOf(ProcessId pid) { return readProcFile("/proc/" + std::to_string(pid) + "/environ"); }

// The machine root an environment names; empty when it names none.
std::string rootNamedIn(std::string_view environment) {
    const std::string key = std::string(machineRootVariable) + "=";
    std::size_t start = 0;
    while (start < environment.size()) {
        std::size_t end = environment.find('\0', start);
        if (end == std::string_view::npos) end = environment.size();
        const std::string_view entry = environment.substr(start, end - start);
        if (entry.starts_with(key)) return std::string(entry.substr(key.size()));
        start = end + 1;
    }
    return {};
}

}  // namespace

bool startedInAnotherMachine(ProcessId pid) {
    if (pid == ownProcessId()) return false;
    const fs::path ours = machineRoot();
    if (ours.empty()) return false;
    const std::string theirs = rootNamedIn(environmentOf(pid));
    if (theirs.empty() || theirs == ours.native()) return false;
    // The same folder spelt otherwise is the same machine; a root that is
    // gone is not ours.
    std::error_code ec;
    return !fs::equivalent(fs::path(theirs), ours, ec);
}

}  // namespace platform
