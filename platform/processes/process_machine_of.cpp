// Which stand-in machine a process was started in, from the root its initial
// environment names: every machine's programs run on the one host.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/base/machine_standin.h"
#include "platform/processes/proc_file.h"
#include "platform/processes/process_image.h"
#include "platform/security/security_standin.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Whether the host lets us read a process's initial environment: another
// uid's is hidden from a reader that is not root.
bool environmentHidden(ProcessId pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/environ";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        const int error = errno;
        ::close(fd);
        return n < 0 && (error == EACCES || error == EPERM);
    }
    return errno == EACCES || errno == EPERM;
}

// The effective uid a process runs as; none when it is gone.
std::optional<PosixUid> effectiveUidOf(ProcessId pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (!line.starts_with("Uid:")) continue;
        std::istringstream fields(line.substr(4));
        unsigned long real = 0, effective = 0;
        if (fields >> real >> effective) return static_cast<PosixUid>(effective);
    }
    return std::nullopt;
}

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
    const std::string environment = readProcFile("/proc/" + std::to_string(pid) + "/environ");
    if (environment.empty() && environmentHidden(pid)) {
        // The machine cannot be told: it is ours only when it runs as one of
        // our accounts, or every other machine's agent and DAWs would pass
        // for this computer's.
        const auto uid = effectiveUidOf(pid);
        return uid && !accountOfUid(*uid);
    }
    const std::string theirs = rootNamedIn(environment);
    if (theirs.empty() || theirs == ours.native()) return false;
    // The same folder spelt otherwise is the same machine; a root that is
    // gone is not ours.
    std::error_code ec;
    return !fs::equivalent(fs::path(theirs), ours, ec);
}

}  // namespace platform
