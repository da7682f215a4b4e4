#pragma once
// The host's per-process files under /proc, read for the process list.
#include <string>

namespace platform {

// Reads a /proc file whole; empty when it is gone or unreadable. `error`
// (when given) receives the errno of a failed open or read, else 0, so an
// empty file is told from a hidden one without opening it again.
std::string readProcFile(const std::string& path, int* error = nullptr);

}  // namespace platform
