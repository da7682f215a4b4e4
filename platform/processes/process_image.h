#pragma once
// Internal to the process files: reading a process's image link, naming
// host paths the way the machine does, and the image of a process we may
// not look into.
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

// The image of a process whose /proc link the host denies us (another uid's
// process, under the ptrace rules): what the service manager sees of it, the
// stand-in of a service opening any process for limited query. `comm` is the
// kernel's name of the process as we read it; an answer is kept per process
// (id, creation time) while that name stays, since exec renames a process
// but keeps its id and creation time. Empty when the manager refuses us,
// does not answer, or saw another process under that id.
std::string imageFromServiceManager(ProcessId pid, FileTime creationTime, const std::string& comm);

// One live process as this process alone may see it, never asking the
// service manager (the manager itself answers with it).
std::optional<ProcessEntry> processByIdHere(ProcessId pid);

}  // namespace platform
