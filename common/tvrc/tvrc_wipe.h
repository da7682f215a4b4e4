#pragma once
// Zeroing of buffers that held requests, replies or secrets, before release.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tvrc {

// Overwrites the range with zeros in a way the compiler may not remove.
void wipe(void* data, std::size_t length) noexcept;

// Zeroes every byte the container holds, then empties it.
void wipeBytes(std::vector<std::uint8_t>& bytes) noexcept;
void wipeBytes(std::string& text) noexcept;

} // namespace tvrc
