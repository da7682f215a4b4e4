/*
 * Looks up and records a drive letter's type through the shared drive table, upper-casing the
 * letter first and turning away one without a drive.
 */
#include "platform/base/drive_types.h"

#include "platform/base/drive_table.h"
#include "platform/base/drive_types_standin.h"
#include "platform/base/machine.h"

namespace platform {

DriveType driveType(char letter) {
    letter = detail::upperDriveLetter(letter);
    if (letter < 'A' || letter > 'Z' || !driveExists(letter)) return DriveType::noRootDirectory;
    const auto file = detail::driveTableFile("drive-types.txt");
    if (file.empty()) return DriveType::fixed;
    const auto types = detail::readDriveTable(file);
    const auto found = types.find(letter);
    // The stored number is unsigned, so an upper bound is enough: 5 gives cdrom, while 7 or a
    // missing line gives fixed.
    return found == types.end() || found->second > 6 ? DriveType::fixed : static_cast<DriveType>(found->second);
}

bool setDriveType(char letter, DriveType type) {
    letter = detail::upperDriveLetter(letter);
    const auto file = detail::driveTableFile("drive-types.txt");
    if (file.empty() || letter < 'A' || letter > 'Z' || !driveExists(letter)) return false;
    return detail::writeDriveTableEntry(file, letter, static_cast<std::uint64_t>(type));
}

}  // namespace platform
