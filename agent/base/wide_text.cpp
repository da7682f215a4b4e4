/*
 * Converts between UTF-8 and UTF-16 and wipes strings of both kinds. Each converter works out one
 * code point at a time, then writes it in the other encoding, with U+FFFD standing in for
 * sequences it cannot read.
 */
#include "agent/base/wide_text.h"

#include <sodium.h>

#include <cstdint>

namespace torva::nexory {

std::u16string wideOf(std::string_view utf8) {
    std::u16string out;
    // The result never has more units than the input has bytes (four bytes make two units), so it
    // does not outgrow this reserve.
    out.reserve(utf8.size());
    std::size_t i = 0;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(utf8[at]); };
    while (i < utf8.size()) {
        const std::uint8_t lead = byte(i);
        // These defaults cover a broken sequence: one byte is consumed and decoding resumes at the
        // next. C3 41 gives U+FFFD and then "A".
        std::uint32_t code = 0xFFFD;
        std::size_t length = 1;
        // The lead byte's top bits tell how many bytes follow; 9 marks a byte that cannot start a
        // sequence.
        std::size_t follow = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : 9;
        if (follow == 0) {
            code = lead;
        } else if (follow <= 3) {
            // The mask keeps the lead's payload bits. For E2 82 AC it leaves 2, and the two
            // following bytes make that 20AC.
            std::uint32_t value = lead & (0x3F >> follow);
            bool good = true;
            for (std::size_t k = 1; k <= follow; ++k) {
                if (i + k >= utf8.size() || (byte(i + k) & 0xC0) != 0x80) {
                    good = false;
                    break;
                }
                value = value << 6 | (byte(i + k) & 0x3F);
            }
            if (good) {
                code = value;
                length = follow + 1;
            }
        }
        i += length;
        // Code points above FFFF need a surrogate pair: 1F600 less 10000 is F600, giving D83D and
        // DE00.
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

std::string utf8Of(std::u16string_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        std::uint32_t code = wide[i];
        // A high surrogate followed by a low one is joined and both units are consumed; a
        // surrogate without its partner becomes U+FFFD.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code < 0xE000) {
            code = 0xFFFD;
        }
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
    return out;
}

void wipeText(std::string& text) noexcept {
    if (!text.empty()) sodium_memzero(text.data(), text.size());
    text.clear();
}

void wipeText(std::u16string& text) noexcept {
    // The size is in 16-bit units, whereas sodium_memzero counts bytes.
    if (!text.empty()) sodium_memzero(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

}  // namespace torva::nexory
