#pragma once
// A process's working set: the pages of its address space the system keeps
// mapped for it, which is what its resident size counts.
#include <cstddef>

namespace platform {

// VirtualUnlock over pages never locked: the whole pages inside the range
// leave the working set, and a later read maps them again from the file.
// Meant for read-only data of the program's own image that is read once
// and then copied elsewhere (an embedded resource). Memory that is not a
// read-only mapping of a file is left as it is, so nothing written is lost.
void releaseReadOnlyPages(const void* data, std::size_t size);

}  // namespace platform
