/*
 * Checks, cleans, cuts and compares byte strings without any locale, so results are the same on
 * every machine.
 */
#include "app/diagnostic/base/text_helpers.h"

#include "platform/base/utf8.h"

namespace torva::nexory::diagnostic {
namespace {

// char may be signed, and then bytes from 0x80 up would compare as negative.
unsigned char byteAt(std::string_view text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// Bytes outside A to Z stay as they are, so folding never breaks a UTF-8 sequence or changes a
// length.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool isValidUtf8(std::string_view text) { return ::platform::isStrictUtf8(text); }

std::string cleanText(std::string_view text) {
    const bool valid = isValidUtf8(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = byteAt(text, i);
        if (c == '\r') continue;
        if (c == '\t' || c == '\n' || (c >= 0x20 && c <= 0x7E)) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0x80) {
            if (valid) {
                out.push_back(static_cast<char>(c));
            } else {
                // Writes the Latin-1 character as two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        } else {
            out.push_back(' ');
        }
    }
    return out;
}

std::string shortened(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return std::string(text);
    // Steps back over continuation bytes. For "aé" (61 C3 A9) and a limit of 2, the cut moves from
    // 2 to 1 and leaves "a". The three bytes of the ellipsis come on top of the limit.
    std::size_t cut = maxBytes;
    while (cut > 0 && (byteAt(text, cut) & 0xC0) == 0x80) --cut;
    std::string out(text.substr(0, cut));
    out += "\xE2\x80\xA6";
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool containsNoCase(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    if (needle.size() > text.size()) return false;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && lower(text[at + i]) == lower(needle[i])) ++i;
        if (i == needle.size()) return true;
    }
    return false;
}

}  // namespace torva::nexory::diagnostic
