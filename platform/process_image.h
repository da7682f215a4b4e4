#pragma once
// Internal to the process files: reading a process's image link and naming
// host paths the way the machine does.
#include <filesystem>
#include <string>

namespace platform {

// The target of a /proc/<pid>/exe link, without the " (deleted)" mark the
// kernel adds once the file is gone (Windows still names the old path).
// Empty when the link cannot be read.
std::filesystem::path readImageLink(const std::filesystem::path& link);

// Windows form when the host path lies inside the machine's drives, else the
// host path text; empty for an empty path.
std::string machinePathText(const std::filesystem::path& hostPath);

}  // namespace platform
