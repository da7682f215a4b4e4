// Which stand-in machine a process was started in, from the root its initial
// environment names: every machine's programs run on the one host.
#include <cerrno>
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

// The effective uid a process runs as; none when it is gone.
std::optional<PosixUid> effectiveUidOf(ProcessId pid) {
    const std::string status = readProcFile("/proc/" + std::to_string(pid) + "/status");
    const std::size_t at = status.find("\nUid:");
    if (at == std::string::npos) return std::nullopt;
    std::istringstream fields(status.substr(at + 5, status.find('\n', at + 5) - (at + 5)));
    unsigned long real = 0, effective = 0;
    if (fields >> real >> effective) return static_cast<PosixUid>(effective);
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

bool AccountUids::playsAnAccount(PosixUid uid) {
    const auto known = answers_.find(uid);
    if (known != answers_.end()) return known->second;
    const bool plays = accountOfUid(uid).has_value();
    answers_.emplace(uid, plays);
    return plays;
}

bool startedInAnotherMachine(ProcessId pid, AccountUids* accounts) {
    if (pid == ownProcessId()) return false;
    const fs::path ours = machineRoot();
    if (ours.empty()) return false;
    int error = 0;
    const std::string environment = readProcFile("/proc/" + std::to_string(pid) + "/environ", &error);
    if (environment.empty() && (error == EACCES || error == EPERM)) {
        // The machine cannot be told: it is ours only when it runs as one of
        // our accounts, or every other machine's agent and DAWs would pass
        // for this computer's.
        const auto uid = effectiveUidOf(pid);
        if (!uid) return false;
        return accounts != nullptr ? !accounts->playsAnAccount(*uid) : !accountOfUid(*uid);
    }
    const std::string theirs = rootNamedIn(environment);
    if (theirs.empty() || theirs == ours.native()) return false;
    // The same folder spelt otherwise is the same machine; a root that is
    // gone is not ours.
    std::error_code ec;
    return !fs::equivalent(fs::path(theirs), ours, ec);
}

}  // namespace platform
