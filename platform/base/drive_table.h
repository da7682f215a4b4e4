#pragma once
// Stand-in only: a machine file of "<letter> <number>" lines, one per drive
// (what a drive plays, the free space it reports), in the machine root's
// "machine" folder.
#include <cstdint>
#include <filesystem>
#include <map>

namespace platform::detail {

// The file of that name; empty when no machine root is set.
std::filesystem::path driveTableFile(const char* name);
char upperDriveLetter(char letter);
// Letters (upper case) and their numbers; lines that do not parse are skipped.
std::map<char, std::uint64_t> readDriveTable(const std::filesystem::path& file);
// Sets one drive's number, under the file's lock; false when it cannot be written.
bool writeDriveTableEntry(const std::filesystem::path& file, char letter, std::uint64_t value);

}  // namespace platform::detail
