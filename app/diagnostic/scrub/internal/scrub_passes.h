#pragma once
// The scrubber's passes, each one left-to-right scan that writes a new text,
// and the character classes they share.
#include <string>
#include <string_view>

#include "app/diagnostic/scrub/scrubber.h"

namespace torva::nexory::diagnostic::scrub {

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool isLowerLetter(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool isLetter(unsigned char c) { return isUpper(c) || isLowerLetter(c); }
inline bool isAlnum(unsigned char c) { return isDigit(c) || isLetter(c); }
inline bool isWordByte(unsigned char c) { return isAlnum(c) || c >= 0x80; }
inline bool isWhite(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool isSlash(unsigned char c) { return c == '/' || c == '\\'; }
inline bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool isEmailChar(unsigned char c) {
    return isWordByte(c) || c == '%' || c == '+' || c == '-' || c == '.' || c == '_';
}

inline unsigned char at(std::string_view text, std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

// The text at `pos` starts with `word`, ASCII letters folded.
bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view word);
bool equalsNoCase(std::string_view a, std::string_view b);
// Number of UTF-8 characters: the bytes that are no continuation bytes.
int characterCount(std::string_view text);

void count(Scrubber& scrubber, const char* key);

std::string webAddresses(Scrubber& scrubber, std::string_view text);
std::string secretValues(Scrubber& scrubber, std::string_view text);
std::string emailAddresses(Scrubber& scrubber, std::string_view text);
std::string identifiers(Scrubber& scrubber, std::string_view text);
std::string homeFolders(Scrubber& scrubber, std::string_view text);
std::string privatePaths(Scrubber& scrubber, std::string_view text);
std::string fileNames(Scrubber& scrubber, std::string_view text);
std::string personalNames(Scrubber& scrubber, std::string_view text);
std::string deviceOwners(Scrubber& scrubber, std::string_view text);

}  // namespace torva::nexory::diagnostic::scrub
