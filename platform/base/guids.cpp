/*
 * Draws sixteen random bytes, packs them into a Guid and formats a Guid as text; createGuid fails
 * when libsodium cannot start.
 */
#include "platform/base/guids.h"

#include <sodium.h>

#include <cstdio>

namespace platform {

Result<Guid> createGuid() {
    if (sodium_init() < 0) return Result<Guid>::failure(winerr::notEnoughMemory);
    std::uint8_t bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    Guid g;
    g.data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
    g.data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    // Keeps the low 12 random bits and sets the top four to 4: 0xABCD becomes 0x4BCD.
    g.data3 = static_cast<std::uint16_t>((((bytes[6] << 8) | bytes[7]) & 0x0FFF) | 0x4000);  // version 4
    for (int i = 0; i < 8; ++i) g.data4[i] = bytes[8 + i];
    // The top two bits become 10, so this byte lies in 0x80 to 0xBF: 0xFF becomes 0xBF.
    g.data4[0] = static_cast<std::uint8_t>((g.data4[0] & 0x3F) | 0x80);  // the RFC 4122 variant
    return g;
}

std::string guidText(const Guid& g) {
    char text[40];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.data1, g.data2, g.data3,
                  g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6], g.data4[7]);
    return text;
}

}  // namespace platform
