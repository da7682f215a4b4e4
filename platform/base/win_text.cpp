#include "platform/base/win_text.h"

#include <locale.h>
#include <wctype.h>

#include <string>

#include "platform/base/utf16.h"
#include "platform/base/utf8.h"

namespace platform {
namespace {

// The host's Unicode character table; the C locale would map ASCII only.
locale_t unicodeTable() {
    static const locale_t table = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return table;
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
    if (!isStrictUtf8(a) || !isStrictUtf8(b)) return false;
    const std::u16string left = utf16Of(a);
    const std::u16string right = utf16Of(b);
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
        if (upper(left[i]) != upper(right[i])) return false;
    return true;
}

}  // namespace platform
