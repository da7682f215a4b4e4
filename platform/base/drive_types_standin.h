#pragma once
// Stand-in only: what a drive letter plays (a network share, a USB stick, a
// DVD), kept in machine/drive-types.txt as "<letter> <type number>" lines.
#include "platform/base/drive_types.h"

namespace platform {

// Records the type of an existing drive; false when there is no such drive
// or the file cannot be written.
// A seam only tests use (machine set-up).
bool setDriveType(char letter, DriveType type);

}  // namespace platform
