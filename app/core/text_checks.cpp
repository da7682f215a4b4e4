#include "app/core/text_checks.h"

#include <algorithm>
#include <cstdint>

namespace torva::nexory {
namespace {

bool isAsciiAlnum(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isContinuation(unsigned char byte) noexcept { return (byte & 0xC0u) == 0x80u; }

}  // namespace

bool isIdentifier(std::string_view text) {
    if (text.empty() || text.size() > 96 || !isAsciiAlnum(text.front())) return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return isAsciiAlnum(c) || c == '.' || c == '_' || c == '-'; });
}

bool isUtf8(const char* bytes, std::size_t length) {
    if (bytes == nullptr) return length == 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t i = 0;
    while (i < length) {
        const unsigned char lead = b[i];
        if (lead == 0) return true;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        std::uint32_t value = 0;
        std::uint32_t smallest = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, value = lead & 0x1Fu, smallest = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, value = lead & 0x0Fu, smallest = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, value = lead & 0x07u, smallest = 0x10000;
        } else {
            return false;
        }
        if (length - i - 1 < extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if (!isContinuation(b[i + k])) return false;
            value = (value << 6) | (b[i + k] & 0x3Fu);
        }
        if (value < smallest || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
        i += extra + 1;
    }
    return true;
}

bool httpsLinkAllowed(std::string_view link) {
    constexpr std::string_view scheme = "https://";
    if (link.empty()) return false;
    // Characters, not bytes: the continuation bytes of UTF-8 do not count.
    const auto characters = std::count_if(link.begin(), link.end(),
                                          [](char c) { return !isContinuation(static_cast<unsigned char>(c)); });
    if (characters > 500) return false;
    if (link.substr(0, scheme.size()) != scheme) return false;
    if (link.find('\\') != std::string_view::npos) return false;
    std::string_view host = link.substr(scheme.size());
    host = host.substr(0, host.find('/'));
    host = host.substr(0, host.find('?'));
    host = host.substr(0, host.find('#'));
    if (host.empty() || host.find('@') != std::string_view::npos || host.find('%') != std::string_view::npos)
        return false;
    return std::none_of(link.begin(), link.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x21 || byte == 0x7F;
    });
}

bool isHex64(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace torva::nexory
