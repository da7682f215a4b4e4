#pragma once
// UTF-8, the form every text of the system takes outside Windows' wide
// calls. Strict: well-formed as RFC 3629 says (no overlong form, no
// surrogate, nothing above U+10FFFF). Lenient: each byte that starts no
// well-formed sequence reads as one U+FFFD, so that a decoder always moves on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char32_t replacementCharacter = 0xFFFD;

bool isStrictUtf8(std::string_view bytes) noexcept;
// Strict UTF-8 without a NUL byte: a text that a C string or a wide call carries whole.
bool isStrictUtf8Text(std::string_view bytes) noexcept;
inline bool isStrictUtf8Text(std::span<const std::uint8_t> bytes) noexcept {
    return isStrictUtf8Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The code point at `at` (lenient) and the number of bytes it took (at least 1).
char32_t nextCodePoint(std::string_view bytes, std::size_t at, std::size_t& length) noexcept;

// Appends the code point's UTF-8 form; surrogates and values above U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

// The bytes as well-formed UTF-8, read leniently: each byte that starts no
// well-formed sequence becomes U+FFFD; valid bytes come back unchanged.
std::string lenientUtf8(std::string_view bytes);

}  // namespace platform
