#pragma once
// The value forms of the update feed: versions of three unsigned parts,
// archive lengths and Ed25519 signature texts. Each reader takes a text and
// gives a value only when the whole text has the form.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torva::nexory::updates {

struct FeedVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;  // the build number for the system version
    auto operator<=>(const FeedVersion&) const = default;
};

// -1, 0 or 1 by the first part that differs.
int compareFeedVersions(const FeedVersion& a, const FeedVersion& b);

// 1 to 64 bytes: one to three dot-joined parts of decimal digits, each at
// most 4294967295 and without a leading zero when longer than one digit;
// missing parts are 0.
std::optional<FeedVersion> parseFeedVersion(std::string_view text);

// "a.b.c" in plain decimal.
std::string feedVersionText(const FeedVersion& version);

// 1 to 10 decimal digits of a value 1..268435456.
inline constexpr std::uint64_t largestArchive = 268435456u;
std::optional<std::uint64_t> parseArchiveLength(std::string_view text);

// Exactly 88 characters of padded standard base64 that decode to 64 bytes.
bool isSignatureText(std::string_view text);

}  // namespace torva::nexory::updates
