#pragma once
// UTF-16, the "wide" texts Windows calls take, and its little-endian bytes
// as the registry and the records keep them. UTF-8 input is read leniently
// (platform/base/utf8.h); an unpaired surrogate becomes U+FFFD.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

std::u16string utf16Of(std::string_view utf8);
std::string utf8Of(std::u16string_view utf16);

// Two bytes per unit, low byte first; no terminator.
std::vector<std::uint8_t> utf16LeBytes(std::u16string_view utf16);
// The units of little-endian bytes up to the first NUL unit (an odd last byte is ignored).
std::u16string utf16FromLeBytes(std::span<const std::uint8_t> bytes);

}  // namespace platform
