#include "platform/base/utf8.h"

#include <cstdint>

namespace platform {

namespace {

bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0) == 0x80; }

// The well-formed sequence at `at`, or 0 bytes when there is none.
std::size_t wellFormedLength(std::string_view bytes, std::size_t at, char32_t& codePoint) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t extra = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, value = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, value = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, value = lead & 0x07u, smallest = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() - at - 1 < extra) return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        if (!isContinuation(byte(at + k))) return 0;
        value = (value << 6) | (byte(at + k) & 0x3Fu);
    }
    if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return 0;
    codePoint = value;
    return extra + 1;
}

}  // namespace

bool isStrictUtf8(std::string_view bytes) noexcept {
    char32_t ignored = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = wellFormedLength(bytes, at, ignored);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

bool isStrictUtf8Text(std::string_view bytes) noexcept {
    return bytes.find('\0') == std::string_view::npos && isStrictUtf8(bytes);
}

char32_t nextCodePoint(std::string_view bytes, std::size_t at, std::size_t& length) noexcept {
    char32_t codePoint = replacementCharacter;
    length = wellFormedLength(bytes, at, codePoint);
    if (length > 0) return codePoint;
    length = 1;
    return replacementCharacter;
}

void appendUtf8(std::string& out, char32_t code) {
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = replacementCharacter;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string lenientUtf8(std::string_view bytes) {
    if (isStrictUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t length = 0;
        const char32_t code = nextCodePoint(bytes, at, length);
        if (code == replacementCharacter && length == 1)
            appendUtf8(out, code);
        else
            out.append(bytes.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace platform
