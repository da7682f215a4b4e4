/*
 * Checks and derives the identifiers and names used by the usage statistics. The checks are plain
 * byte comparisons that ignore the locale, and the derivations return an empty text, no value or
 * "other" when the input does not fit. The pseudonym file's reader relies on the same id check as
 * other callers.
 */
#include "app/reports/usage/usage_ids.h"

#include <charconv>
#include <cstdio>

namespace torva::nexory::usage {
namespace {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// The basis is a parameter so that one loop yields two different digests of the same bytes. The
// multiplication wraps at 64 bits, which unsigned arithmetic defines.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t basis) {
    std::uint64_t h = basis;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

// The second digest's own basis; stored consent records are kept under it,
// so it never changes.
constexpr std::uint64_t secondBasis = 0x9e3779b97f4a7c15ull;

}  // namespace

bool isUsageId(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!isLowerHex(c)) {
            return false;
        }
    }
    // The length test above makes positions 14 and 19 valid to read.
    const char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

bool isAccountId(std::string_view text) {
    if (text.size() != 32) return false;
    for (char c : text)
        if (!isLowerHex(c)) return false;
    return true;
}

std::string accountId(const juce::String& accountText) {
    const juce::String folded = accountText.trim().toLowerCase();
    const std::string_view bytes(folded.toRawUTF8(), folded.getNumBytesAsUTF8());
    if (bytes.empty()) return {};
    // Two digests of 16 digits each plus the closing zero make 33. The zero padding keeps the
    // length at 32 even for a small digest, as isAccountId requires.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(fnv1a(bytes, 0xcbf29ce484222325ull)),
                  static_cast<unsigned long long>(fnv1a(bytes, secondBasis)));
    return text;
}

std::optional<IdFile> parseIdFile(const std::string& text) {
    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return std::nullopt;
    IdFile file;
    file.id = text.substr(0, space);
    if (!isUsageId(file.id)) return std::nullopt;
    std::size_t at = space + 1;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    const char* first = text.data() + at;
    const char* last = text.data() + text.size();
    // std::from_chars skips no leading white space and takes no plus sign, so both are stepped
    // over by hand.
    if (first < last && *first == '+') ++first;
    const auto [end, error] = std::from_chars(first, last, file.drawnAt);
    // Parsing stops at the first non-digit, so a line end or other text after the number is
    // accepted. Zero, negative and overflowing numbers refuse the whole line.
    if (error != std::errc() || end == first || file.drawnAt <= 0) return std::nullopt;
    return file;
}

std::string archName(const std::string& systemArch) {
    if (systemArch == "arm64") return "arm64";
    if (systemArch == "x64" || systemArch == "x86_64") return "x86_64";
    return {};
}

std::string languageName(const std::string& preferredLanguage) {
    // For example "fr-CA" gives "fr", while "pt-BR" gives "pt", which is not in the list and so
    // becomes "other".
    const std::string two = juce::String(preferredLanguage).trim().toLowerCase().substring(0, 2).toStdString();
    return isBatchLanguage(two) && two != "other" ? two : "other";
}

bool isBatchLanguage(std::string_view text) {
    return text == "fr" || text == "en" || text == "de" || text == "es" || text == "it" || text == "other";
}

}  // namespace torva::nexory::usage
