/*
 * Turns the short texts of the update feed into values and refuses a text that breaks its form
 * anywhere, so a caller gets a value for the whole text or nothing. The functions share no state
 * and can be called in any order.
 */
#include "app/update/feed_values.h"

#include <sodium.h>

#include <array>

namespace torva::nexory::updates {

int compareFeedVersions(const FeedVersion& a, const FeedVersion& b) {
    const auto order = a <=> b;
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::optional<FeedVersion> parseFeedVersion(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    std::array<std::uint32_t, 3> parts{};
    std::size_t count = 0;
    std::size_t at = 0;
    while (true) {
        if (count == parts.size()) return std::nullopt;
        const std::size_t start = at;
        std::uint64_t value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
            // Checked after each digit: the value before it was at most 4294967295, so ten times
            // that plus a digit cannot overflow 64 bits.
            if (value > 0xFFFFFFFFull) return std::nullopt;
            ++at;
        }
        const std::size_t digits = at - start;
        // "1." and "1..2" fail here for a part without digits and "1.02" for its leading zero;
        // "1.0" passes and gives 1.0.0.
        if (digits == 0 || (digits > 1 && text[start] == '0')) return std::nullopt;
        parts[count++] = static_cast<std::uint32_t>(value);
        if (at == text.size()) break;
        if (text[at] != '.') return std::nullopt;
        ++at;
    }
    return FeedVersion{parts[0], parts[1], parts[2]};
}

std::string feedVersionText(const FeedVersion& version) {
    return std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
}

std::optional<std::uint64_t> parseArchiveLength(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value < 1 || value > largestArchive) return std::nullopt;
    return value;
}

bool isSignatureText(std::string_view text) {
    if (text.size() != 88 || sodium_init() < 0) return false;
    // 88 base64 characters stand for at most 66 bytes, so the buffer cannot be too small; that
    // exactly 64 came out is checked at the end.
    std::array<unsigned char, 66> bytes{};
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    return end == text.data() + text.size() && length == 64;
}

}  // namespace torva::nexory::updates
