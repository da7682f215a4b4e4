/*
 * Keeps a table of free-space figures by drive letter in one file, which one function looks up and
 * the other writes. Both raise the letter to upper case first, so "c" and "C" share an entry.
 */
#include "platform/base/drive_table.h"
#include "platform/base/machine.h"
#include "platform/files/drive_space_standin.h"

namespace platform {

std::optional<std::uint64_t> recordedFreeSpace(char letter) {
    const auto file = detail::driveTableFile("drive-space.txt");
    if (file.empty()) return std::nullopt;
    const auto spaces = detail::readDriveTable(file);
    const auto found = spaces.find(detail::upperDriveLetter(letter));
    return found == spaces.end() ? std::nullopt : std::optional<std::uint64_t>(found->second);
}

bool setDriveFreeSpace(char letter, std::uint64_t bytes) {
    letter = detail::upperDriveLetter(letter);
    const auto file = detail::driveTableFile("drive-space.txt");
    // Checked before writing, so the table gets no line for a missing drive.
    if (file.empty() || letter < 'A' || letter > 'Z' || !driveExists(letter)) return false;
    return detail::writeDriveTableEntry(file, letter, bytes);
}

}  // namespace platform
