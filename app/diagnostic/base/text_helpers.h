#pragma once
// Byte-string helpers every part of the diagnostic shares: texts made safe
// for the report, cut without splitting a character, and compared with the
// ASCII letters folded. Texts are UTF-8 bytes; nothing here keeps state.
#include <cstddef>
#include <string>
#include <string_view>

namespace torva::nexory::diagnostic {

// CR dropped, TAB and LF kept, other control bytes (and DEL) become spaces;
// bytes of 0x80 and above stay when the whole text is valid UTF-8 and are
// read as Latin-1 otherwise.
std::string cleanText(std::string_view text);

// Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF (what
// the report's readers and its JSON accept).
bool isValidUtf8(std::string_view text);

// At most `maxBytes` bytes, cut before a character that would be split, then
// "…" appended; a text that fits comes back unchanged.
std::string shortened(std::string_view text, std::size_t maxBytes);

std::string lowerAscii(std::string_view text);

// True for an empty needle.
bool containsNoCase(std::string_view text, std::string_view needle);

}  // namespace torva::nexory::diagnostic
