#pragma once
// Program versions: the three-part file version of a program image, the
// announced version text of an application package, and which is newer.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace torva::nexory::updates {

struct ProgramVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    std::uint32_t patch = 0;
    bool operator==(const ProgramVersion&) const = default;
};

// Compares major, then minor, then patch; equal versions are not newer.
bool isNewer(const ProgramVersion& a, const ProgramVersion& b) noexcept;

// "a.b.c" in plain decimal.
std::string versionText(const ProgramVersion& version);

// One to three dotted decimal components (no leading zeros, each at most
// 4294967295), optionally followed by one "\r\n" or one "\n"; at most 32 bytes.
std::optional<ProgramVersion> parseAnnouncedVersion(std::span<const std::uint8_t> bytes);
std::optional<ProgramVersion> parseAnnouncedVersion(std::string_view text);

// The file version of the one version-information block of an image: the
// block's key is looked for in the image's resource section when it has one
// (platform/files/resource_section.h), else in all its bytes; none when
// there is no such block there or more than one.
std::optional<ProgramVersion> versionFromImage(std::span<const std::uint8_t> image);

// The same of a program file (1 byte to 256 MiB), reading only its headers
// and the part looked in, in blocks of 1 MiB.
std::optional<ProgramVersion> readFileVersion(std::string_view path);

// Where the version block's key starts in an image, when the part looked in
// holds exactly one; the version patcher rewrites the words around it. No
// program calls it: the build's tool nexory-version-patch and tests do.
std::optional<std::size_t> versionKeyOffset(std::span<const std::uint8_t> image);

}  // namespace torva::nexory::updates
