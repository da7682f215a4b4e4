#pragma once
// Small codecs of the signed-session client.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace tvlic {

using Bytes = std::vector<std::uint8_t>;

// Strict base64url (RFC 4648 alphabet "-_"); "=" padding only when it makes
// the length a multiple of four; non-zero leftover bits fail.
std::optional<Bytes> base64UrlDecode(std::string_view text);
// Standard base64 ("+/"), the same strictness; used for PEM bodies.
std::optional<Bytes> base64Decode(std::string_view text);

std::array<std::uint8_t, 32> sha256(const std::uint8_t* data, std::size_t size);
// A seam only tests use.
std::array<std::uint8_t, 32> sha256(std::string_view bytes);
bool constantTimeEquals(const std::string& a, const std::string& b);

// A JSON object from non-empty, valid UTF-8 bytes; anything else fails.
std::optional<juce::var> jsonObjectFromBytes(const Bytes& bytes);
std::optional<std::string> claimString(const juce::var& object, const char* name);
std::optional<std::int64_t> claimInteger(const juce::var& object, const char* name);
std::optional<juce::var> claimMember(const juce::var& object, const char* name);

}  // namespace tvlic
