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

}  // namespace

bool versionAtLeast(std::string_view a, std::string_view b) {
    const auto left = parseVersion(a);
    const auto right = parseVersion(b);
    if (!left || !right) return false;
    return *left >= *right;
}

void agentVersionGate(std::string_view agentVersion, AgentFeatures& features) {
    if (agentVersion.empty()) return;
    features.agentTranslatesPages = versionAtLeast(agentVersion, agentVersionForTranslatedPages);
    features.agentHasBetaPages = versionAtLeast(agentVersion, agentVersionForBetaPages);
}

}  // namespace torva::nexory
