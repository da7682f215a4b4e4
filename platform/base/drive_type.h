#pragma once
// GetDriveTypeW. Every drive of the machine is a fixed disk unless the
// machine's drive table (machine/drive-types.txt, lines "<letter>=<type>")
// says otherwise; a test or a demo machine sets a type with setDriveType.
#include <string_view>

namespace platform {

// The DRIVE_* numbers.
enum class DriveType {
    unknown = 0,
    noRootDir = 1,  // no such drive, or no drive root named
    removable = 2,
    fixed = 3,
    remote = 4,
    cdRom = 5,
    ramDisk = 6,
};

// `root` names a drive root: "D:\", "D:/" or "D:".
DriveType driveType(std::string_view root);

// Stand-in only: records the type of a drive (made with addDrive); false
// when the table could not be written.
bool setDriveType(char letter, DriveType type);

}  // namespace platform
