/*
 * Answers yes or no about a text from its bytes alone, with no state and no locale in play. Only
 * the UTF-8 test leans on the platform layer.
 */
#include "app/core/text_checks.h"
#include "platform/base/utf8.h"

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
    // A null pointer passes with length 0 only, and is caught before a view is built on it.
    if (bytes == nullptr) return length == 0;
    const std::string_view text(bytes, length);
    // Without a NUL, find gives npos and substr keeps the whole text.
    return platform::isStrictUtf8(text.substr(0, text.find('\0')));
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
    // Compared as unsigned, so UTF-8 bytes from 0x80 up pass; as signed values they would fall
    // below 0x21.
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
