#pragma once
// GetDriveType for the machine's drive letters. A letter without a drive
// folder is noRootDirectory; every drive is fixed unless the machine's
// "machine/drive-types.txt" names another type for it, one "<letter>
// <DRIVE_* number>" line per drive, so a machine can have a mapped network
// drive, a USB stick or a DVD (drive_types_standin.h writes those lines).
// The files on such a drive behave as on any other drive.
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

// The type of the drive of a letter (either case).
DriveType driveType(char letter);

}  // namespace platform
