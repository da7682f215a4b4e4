/*
 * Parses dotted version texts into number lists and orders them. compareVersionTexts parses both
 * sides and pads them to one length before it calls compareVersions, whose own rule puts a shorter
 * prefix first.
 */
#include "common/base/version_text.h"

#include <algorithm>

namespace torva::nexory::plugins {

std::optional<std::vector<std::uint32_t>> parseVersionNumbers(std::string_view text) {
    if (const auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
    if (text.empty()) return std::nullopt;
    std::vector<std::uint32_t> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // With no further dot, npos as the count takes the rest of the text. A trailing dot, as in
        // "1.", leaves an empty last part, which is refused.
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Eight digits reach 99999999 at most, so value cannot overflow 32 bits.
        if (part.empty() || part.size() > 8 || parts.size() == 6) return std::nullopt;
        std::uint32_t value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        }
        parts.push_back(value);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

int compareVersions(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

VersionOrder compareVersionTexts(std::string_view a, std::string_view b) {
    auto left = parseVersionNumbers(a);
    auto right = parseVersionNumbers(b);
    if (!left || !right) return {};
    const std::size_t length = std::max(left->size(), right->size());
    // Without the padding compareVersions would put 1.2 below 1.2.0.
    left->resize(length, 0);
    right->resize(length, 0);
    return {compareVersions(*left, *right), true};
}

}  // namespace torva::nexory::plugins
