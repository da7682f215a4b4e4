#pragma once
// Little-endian fields in byte buffers that tests build by hand (PE images,
// version blocks, package files), by offset into the buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/little_endian.h"

namespace testing_support {

inline void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { platform::writeLe16(&b[at], v); }
inline void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { platform::writeLe32(&b[at], v); }
inline std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) { return platform::readLe32(&b[at]); }

}  // namespace testing_support
