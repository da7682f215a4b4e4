#pragma once
// GetDriveType for the machine's drive letters.
namespace platform {

// The values of GetDriveType's DRIVE_* answers.
enum class DriveType : int {
    unknown = 0,
    noRootDirectory = 1,  // no such drive
    removable = 2,
    fixed = 3,
    remote = 4,  // a network drive mapped to the letter
    cdrom = 5,
    ramdisk = 6,
};

// The type of the drive of a letter (either case): noRootDirectory when the
// drive does not exist, fixed unless the machine says otherwise.
DriveType driveType(char letter);

}  // namespace platform
