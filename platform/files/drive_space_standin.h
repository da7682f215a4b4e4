#pragma once
// Stand-in only: the free space a drive letter reports, kept in
// machine/drive-space.txt as "<letter> <bytes>" lines. Without a line a drive
// reports its host file system's free space; with one, that figure, as a
// volume of that size would, whatever the host has left (writes still end
// where the host's disk does).
#include <cstdint>
#include <optional>

namespace platform {

// Records the free space an existing drive reports; false when there is no
// such drive or the file cannot be written.
// A seam only tests use (machine set-up).
bool setDriveFreeSpace(char letter, std::uint64_t bytes);

// The free space recorded for a drive, if any.
std::optional<std::uint64_t> recordedFreeSpace(char letter);

}  // namespace platform
