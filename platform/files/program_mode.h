#pragma once
// On Windows any file the caller may read can be started as a program; the
// host needs execute bits. Code that writes a program file (the updater's
// new programs) gives them through this call, on the handle it wrote with.
//
// Windows starts any readable file as a program; the host needs execute bits.
// `allowProgramStart(file)` adds them (for each class that may read the file)
// through the handle that wrote it. The updater calls it on the new programs
// it writes, so the service manager can start a new agent.
#include "platform/files/files.h"

namespace platform {

// Adds the host's execute bits for everyone who may read the file.
WinCode allowProgramStart(File& file);

}  // namespace platform
