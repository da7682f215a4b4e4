#pragma once
// The two forms of the accountLogin payload. Password form: the e-mail and
// the password as TVRC texts. Code form: 133 bytes, FF FF 'C' 'B' 01, the
// 64-digit code, then the 64-digit verifier it was issued for; a password
// payload never starts FF FF, its first two bytes being a length of at most
// 512.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torva::nexory {

inline constexpr std::size_t loginEmailLimit = 512;
inline constexpr std::size_t loginPasswordLimit = 4096;
inline constexpr std::size_t codeLoginSize = 133;

// Empty unless both are exactly 64 lower-case hexadecimal digits.
std::vector<std::uint8_t> codeLoginPayload(const std::string& code, const std::string& verifier);

// Nothing for an e-mail above 512 or a password above 4096 bytes, or either
// holding a NUL: the agent could never take them.
std::optional<std::vector<std::uint8_t>> passwordLoginPayload(std::string_view email, std::string_view password);

}  // namespace torva::nexory
