/*
 * Reads version texts in two ways: a lenient reading for comparing, which stops at the first
 * character that does not fit, and a strict check of the whole text. The agent gate uses the
 * lenient one to turn an agent's version into feature flags.
 */
#include "app/core/version_gate.h"

#include <array>
#include <cstdint>
#include <optional>

namespace torva::nexory {
namespace {

using Version = std::array<std::uint32_t, 3>;

std::optional<Version> parseVersion(std::string_view text) {
    if (text.empty()) return std::nullopt;
    Version parts{};
    std::size_t index = 0;       // the part being read
    bool partHasDigit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Tested before the multiplication: 99999 may still grow to 999999, while 100000
            // refuses a further digit, so the 32-bit part cannot overflow.
            if (parts[index] > 99999) return std::nullopt;  // a part holds at most six digits' worth
            parts[index] = parts[index] * 10 + static_cast<std::uint32_t>(c - '0');
            partHasDigit = true;
        } else if (c == '.' && partHasDigit && index < 2) {
            ++index;
            partHasDigit = false;
        } else {
            break;
        }
    }
    if (index != 2 || !partHasDigit) return std::nullopt;
    return parts;
}

bool threePartVersion(std::string_view text, std::size_t lastPartDigits) {
    std::size_t part = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view digits = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Only the third part takes the caller's limit; the first two stay at five digits.
        const std::size_t most = part == 2 ? lastPartDigits : 5;
        if (digits.empty() || digits.size() > most) return false;
        for (char c : digits)
            if (c < '0' || c > '9') return false;
        // A lone "0" passes, so "1.0.3" is valid and "1.02.3" is not.
        if (digits.size() > 1 && digits[0] == '0') return false;
        if (dot == std::string_view::npos) return part == 2;
        if (++part > 2) return false;
        start = dot + 1;
    }
}

}  // namespace

bool isPlainVersion(std::string_view text) { return threePartVersion(text, 5); }

bool validVersion(std::string_view text) { return threePartVersion(text, 6); }

bool versionAtLeast(std::string_view a, std::string_view b) {
    const auto left = parseVersion(a);
    const auto right = parseVersion(b);
    if (!left || !right) return false;
    // The arrays compare part by part as numbers: 0.2.100 is above 0.2.77, and 1.0.0 is above
    // both.
    return *left >= *right;
}

void agentVersionGate(std::string_view agentVersion, AgentFeatures& features) {
    // An empty text keeps the flags as they were, but a text that does not parse clears both,
    // since versionAtLeast then answers false.
    if (agentVersion.empty()) return;
    features.agentTranslatesPages = versionAtLeast(agentVersion, agentVersionForTranslatedPages);
    features.agentHasBetaPages = versionAtLeast(agentVersion, agentVersionForBetaPages);
}

}  // namespace torva::nexory
