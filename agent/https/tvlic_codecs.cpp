/*
 * Turns strict base64 text into bytes, bytes into a checked JSON object, and members of that
 * object into typed values, with SHA-256 and a comparison without early exit beside them. Both
 * decoders share one routine and differ only in the characters for 62 and 63. The decoders and the
 * JSON readers report failure as nullopt, and nothing is kept between calls.
 */
#include "agent/https/tvlic_codecs.h"
#include "platform/base/utf8.h"

#include <sodium.h>

#include <algorithm>
#include <cmath>

#include "common/base/json_reader.h"

namespace tvlic {
namespace {

int valueOf(char c, bool url) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (url ? c == '-' : c == '+') return 62;
    if (url ? c == '_' : c == '/') return 63;
    return -1;
}

std::optional<Bytes> decode(std::string_view text, bool url) {
    std::size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // Padding may be left out, but when present it must complete a group of four: "QQ" and "QQ=="
    // decode, "QQ=" does not.
    if (padding > 2 || (padding > 0 && text.size() % 4 != 0)) return std::nullopt;
    const std::string_view data = text.substr(0, text.size() - padding);
    // A lone last character carries 6 bits, too few for a byte.
    if (data.size() % 4 == 1) return std::nullopt;
    Bytes out;
    out.reserve(data.size() * 3 / 4);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (char c : data) {
        const int v = valueOf(c, url);
        if (v < 0) return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(accumulator >> bits));
            // Drops the bits just written, so that after the loop the accumulator holds only what
            // never filled a byte.
            accumulator &= (1u << bits) - 1u;
        }
    }
    // "QR" is 16 and 17: the byte 0x41 with 0001 left over, so it fails. Without this check it
    // would decode to the same byte as "QQ".
    if (accumulator != 0) return std::nullopt;
    return out;
}


}  // namespace

std::optional<Bytes> base64UrlDecode(std::string_view text) { return decode(text, true); }
std::optional<Bytes> base64Decode(std::string_view text) { return decode(text, false); }

std::array<std::uint8_t, 32> sha256(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, 32> digest{};
    crypto_hash_sha256(digest.data(), data, size);
    return digest;
}

std::array<std::uint8_t, 32> sha256(std::string_view bytes) {
    return sha256(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char accumulator = 0;
    // Differences are gathered over the full length, so the time does not depend on where the
    // first one lies.
    for (std::size_t i = 0; i < a.size(); ++i)
        accumulator |= static_cast<unsigned char>(a[i] ^ b[i]);
    return accumulator == 0;
}

std::optional<juce::var> jsonObjectFromBytes(const Bytes& bytes) {
    if (bytes.empty() || !platform::isStrictUtf8Text(bytes)) return std::nullopt;
    const auto parsed =
        torva::nexory::json::parseStrict({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    // Arrays, strings and numbers may parse too, but they hold no dynamic object.
    if (!parsed.ok || parsed.value.getDynamicObject() == nullptr) return std::nullopt;
    return parsed.value;
}

// An absent member gives nullopt; a member that is present with a null value is still returned.
std::optional<juce::var> claimMember(const juce::var& object, const char* name) {
    const auto* dynamic = object.getDynamicObject();
    if (dynamic == nullptr || !dynamic->hasProperty(name)) return std::nullopt;
    return dynamic->getProperty(name);
}

std::optional<std::string> claimString(const juce::var& object, const char* name) {
    const auto member = claimMember(object, name);
    if (!member || !member->isString()) return std::nullopt;
    return member->toString().toStdString();
}

std::optional<std::int64_t> claimInteger(const juce::var& object, const char* name) {
    const auto member = claimMember(object, name);
    if (!member) return std::nullopt;
    if (member->isInt() || member->isInt64()) return static_cast<std::int64_t>(static_cast<juce::int64>(*member));
    if (member->isDouble()) {
        const double value = static_cast<double>(*member);
        // The bound stays just below 2^63 (about 9.22e18), where the cast would be undefined.
        // Fractions are cut toward zero: 12.9 gives 12.
        if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(value));
    }
    return std::nullopt;
}

}  // namespace tvlic
