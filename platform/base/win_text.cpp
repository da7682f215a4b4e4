#include "platform/base/win_text.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {
namespace {

// The host's Unicode character table; the C locale would map ASCII only.
locale_t unicodeTable() {
    static const locale_t table = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return table;
}

// The UTF-16 code units of a UTF-8 text; none for invalid UTF-8.
std::optional<std::vector<char16_t>> utf16Of(std::string_view text) {
    std::vector<char16_t> units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = 0;
        std::size_t follow = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            cp = lead & 0x1Fu;
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            cp = lead & 0x0Fu;
            follow = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            cp = lead & 0x07u;
            follow = 3;
        } else {
            return std::nullopt;
        }
        if (text.size() - i <= follow) return std::nullopt;
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u) return std::nullopt;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        const bool overlong = (follow == 2 && cp < 0x800) || (follow == 3 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp < 0x10000) {
            units.push_back(static_cast<char16_t>(cp));
        } else {
            cp -= 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FFu)));
        }
        i += follow + 1;
    }
    return units;
}

char16_t upper(char16_t unit) {
    if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20) : unit;
    // A surrogate stands for no character of its own: Windows leaves it as it is.
    if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
    const locale_t table = unicodeTable();
    if (table == static_cast<locale_t>(nullptr)) return unit;
    const wint_t mapped = ::towupper_l(static_cast<wint_t>(unit), table);
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
}

}  // namespace

bool equalsOrdinalIgnoringCase(std::string_view a, std::string_view b) {
    if (a == b) return true;
    const auto left = utf16Of(a);
    const auto right = utf16Of(b);
    if (!left || !right || left->size() != right->size()) return false;
    for (std::size_t i = 0; i < left->size(); ++i)
        if (upper((*left)[i]) != upper((*right)[i])) return false;
    return true;
}

}  // namespace platform
