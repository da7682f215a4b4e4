/*
 * Pads each version text to six numbers and compares the arrays from the first slot on, so 1.10
 * ranks above 1.9 and 1.2 equals 1.2.0.
 */
#include "common/catalogue/version_rules.h"

#include "common/base/version_text.h"

namespace torva::nexory {

bool versionParts(std::string_view text, std::array<std::uint32_t, 6>& numbers) {
    const auto parsed = plugins::parseVersionNumbers(text);
    if (!parsed) return false;
    numbers.fill(0);
    for (std::size_t i = 0; i < parsed->size(); ++i) numbers[i] = (*parsed)[i];
    return true;
}

bool isNewerVersion(std::string_view a, std::string_view b) {
    std::array<std::uint32_t, 6> left{};
    std::array<std::uint32_t, 6> right{};
    // False also covers an unreadable text on either side, so it does not prove that a is the
    // older one.
    return versionParts(a, left) && versionParts(b, right) && left > right;
}

}  // namespace torva::nexory
