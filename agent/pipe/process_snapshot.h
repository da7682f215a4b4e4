#pragma once
// Creation times of running processes through a short-lived, process-wide
// snapshot of the process list, so a burst of lookups reads the list at most
// once per 500 ms.
#include <cstdint>
#include <map>

namespace torva::nexory {

inline constexpr std::uint64_t creationTimeUnknown = ~std::uint64_t{0};

// Replaces the map's content with the running processes and their creation
// times (FILETIME). False when the process list cannot be read.
bool snapshotProcesses(std::map<std::uint32_t, std::uint64_t>& processes);

// The creation time of a running process; 0 when no running process has
// that id, creationTimeUnknown when the list cannot be read.
std::uint64_t processCreationTime(std::uint32_t processId);

}  // namespace torva::nexory
