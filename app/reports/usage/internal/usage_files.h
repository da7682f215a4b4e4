#pragma once
// Small file steps of the usage store, on Windows-form paths.
#include <cstdint>
#include <string>

namespace torva::nexory::usage {

inline constexpr std::uint64_t storeFileLimit = 4194304;

// The whole file when it is a plain file of at most `limit` bytes, else an
// empty text (which every reader takes as nothing stored).
std::string readWhole(const std::string& path, std::uint64_t limit = storeFileLimit);
// The entry exists in any form.
bool entryPresent(const std::string& path);
// Creates the empty file (its folder first) unless it exists; true when it
// exists afterwards.
bool createMarker(const std::string& path);
// Deletes the file when it exists; true when it is absent afterwards.
bool deleteIfPresent(const std::string& path);

}  // namespace torva::nexory::usage
