#pragma once
// Facts of a request that the agent log records: its product and the
// plug-in format a host reports.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace torva::nexory {

// 1..limit bytes, an ASCII letter or digit first, then also ".", "_", "-".
bool isIdentifierUpTo(std::string_view text, std::size_t limit);

// The product identifier of an updateQuery payload, else empty.
std::string productOfPayload(std::uint16_t type, std::span<const std::uint8_t> payload);

// "vst3", "vst2", "au", "clap", "aax" from a plug-in path or format word,
// else empty.
std::string pluginFormatWord(std::string_view text);

}  // namespace torva::nexory
