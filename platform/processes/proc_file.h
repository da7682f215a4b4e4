#pragma once
// The host's per-process files under /proc, read for the process list.
#include <string>

namespace platform {

// Reads a /proc file whole; empty when it is gone or unreadable.
std::string readProcFile(const std::string& path);

}  // namespace platform
