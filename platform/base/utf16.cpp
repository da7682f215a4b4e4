#include "platform/base/utf16.h"

#include "platform/base/little_endian.h"
#include "platform/base/utf8.h"

namespace platform {

std::u16string utf16Of(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t length = 1;
        char32_t code = nextCodePoint(utf8, at, length);
        at += length;
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::string utf8Of(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, code);  // a lone surrogate becomes U+FFFD there
    }
    return out;
}

std::vector<std::uint8_t> utf16LeBytes(std::u16string_view utf16) {
    std::vector<std::uint8_t> out;
    out.reserve(utf16.size() * 2);
    for (const char16_t unit : utf16) putLe16(out, unit);
    return out;
}

std::u16string utf16FromLeBytes(std::span<const std::uint8_t> bytes) {
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = static_cast<char16_t>(readLe16(bytes.data() + i));
        if (unit == 0) break;
        out.push_back(unit);
    }
    return out;
}

}  // namespace platform
