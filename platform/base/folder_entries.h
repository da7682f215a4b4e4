#pragma once
// The names in a folder the caller holds open, without "." and "..": read
// through a descriptor of its own, so the caller's stays where it was.
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> entryNamesOf(int folderDescriptor);

}  // namespace platform
