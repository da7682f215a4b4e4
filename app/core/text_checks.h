#pragma once
// Checks on texts the application takes in or hands on.
#include <cstddef>
#include <string_view>

namespace torva::nexory {

// 1 to 96 of A-Z a-z 0-9 . _ -, starting with a letter or a digit.
bool isIdentifier(std::string_view text);

// Strict UTF-8 up to `length` bytes: no overlong forms, no surrogates, nothing
// above U+10FFFF. A NUL byte ends the check with success.
bool isUtf8(const char* bytes, std::size_t length);

// A link the application may open or fetch: "https://", at most 500
// characters, no "\", no blank or control character, and a non-empty host
// without "@" or "%".
bool httpsLinkAllowed(std::string_view link);

// Exactly 64 lower-case hexadecimal digits.
bool isHex64(std::string_view text);

}  // namespace torva::nexory
