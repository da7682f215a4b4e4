#pragma once
// Version texts of plug-ins and grants: dot-separated numbers, anything from
// a '+' on ignored.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace torva::nexory::plugins {

// 1 to 6 parts of 1 to 8 decimal digits, separated by single dots; the text
// from its first '+' on is ignored. Anything else gives none.
std::optional<std::vector<std::uint32_t>> parseVersionNumbers(std::string_view text);

// -1, 0 or 1; a list that is a prefix of the other is the smaller.
int compareVersions(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b);

struct VersionOrder {
    int order = 0;            // -1, 0, 1: a below, equal to, above b
    bool comparable = false;  // false when either text is no version
};

// Both parsed, the shorter padded with zeros: 1.2 equals 1.2.0, 2.0+b7 equals 2.0.
VersionOrder compareVersionTexts(std::string_view a, std::string_view b);

}  // namespace torva::nexory::plugins
