#pragma once
// Little-endian numbers in byte buffers, as Windows structures, PE images
// and the system's wire formats lay them out. Readers take a pointer to at
// least 2, 4 or 8 bytes; the caller checks the bounds.
#include <cstdint>
#include <vector>

namespace platform {

constexpr std::uint16_t readLe16(const std::uint8_t* p) noexcept {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
constexpr std::uint32_t readLe32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
constexpr std::uint64_t readLe64(const std::uint8_t* p) noexcept {
    return static_cast<std::uint64_t>(readLe32(p)) | static_cast<std::uint64_t>(readLe32(p + 4)) << 32;
}

// Writers into a buffer that already holds the bytes.
constexpr void writeLe16(std::uint8_t* p, std::uint32_t value) noexcept {
    p[0] = static_cast<std::uint8_t>(value & 0xFF);
    p[1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}
constexpr void writeLe32(std::uint8_t* p, std::uint32_t value) noexcept {
    writeLe16(p, value & 0xFFFF);
    writeLe16(p + 2, value >> 16);
}

// Writers that append.
inline void putLe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8 & 0xFF));
}
inline void putLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    putLe16(out, value & 0xFFFF);
    putLe16(out, value >> 16);
}
inline void putLe64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    putLe32(out, static_cast<std::uint32_t>(value));
    putLe32(out, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace platform
