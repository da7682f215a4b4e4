#pragma once
// Internal to the process files: reading a process's image link and naming
// host paths the way the machine does (the image of a process we may not
// look into is the service manager's: platform/services/process_records.h).
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "platform/processes/process.h"

namespace platform {

// The target of a /proc/<pid>/exe link, without the " (deleted)" mark the
// kernel adds once the file is gone (Windows still names the old path).
// Empty when the link cannot be read; `error` (when given) tells why.
std::filesystem::path readImageLink(const std::filesystem::path& link, std::error_code* error = nullptr);

// Windows form when the host path lies inside the machine's drives, else the
// host path text; empty for an empty path.
std::string machinePathText(const std::filesystem::path& hostPath);

// Whether a process was started in another stand-in machine on this host:
// its initial environment names another machine root. Such a process is
// not one of this computer's, so the process list leaves it out. A process
// that names no root, or whose environment the host hides from us (another
// uid's, when we are not root), counts as this machine's; the own process
// always does.
bool startedInAnotherMachine(ProcessId pid);

// The running image as this process alone may see it (the manager answers
// with it too); `denied` tells that the host hid it from us.
// `created`, when given, receives the creation time read first (0: no live process).
std::optional<RunningImage> runningImageHere(ProcessId pid, bool* denied = nullptr, FileTime* created = nullptr);

}  // namespace platform
