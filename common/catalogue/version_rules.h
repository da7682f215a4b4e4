#pragma once
// Version texts as the update information and the beta releases compare
// them: the shared parser, six numbers with missing ones as zero.
#include <array>
#include <cstdint>
#include <string_view>

namespace torva::nexory {

// The numbers of a version text in slots 1 to 6, zeros after the last one;
// false when the text is no version text.
bool versionParts(std::string_view text, std::array<std::uint32_t, 6>& numbers);

// Both texts are versions and a is above b.
bool isNewerVersion(std::string_view a, std::string_view b);

}  // namespace torva::nexory
