#pragma once
// The identity section of a plug-in binary: the one PE section ".svtorva" of
// a PE32+ x86-64 image, whose first 8192 bytes hold "SVTORVA1", a u32 length
// L of 1..8180 and L bytes of UTF-8 JSON naming product, version, build and
// format. Pure reading: the updater and the diagnostic share it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/files/files.h"

namespace torva::nexory::plugins {

inline constexpr std::size_t identityBlockSize = 8192;
inline constexpr std::uint32_t identityRecordLimit = identityBlockSize - 12;

struct PluginIdentity {
    std::string productId;
    std::string version;
    std::string buildId;
    std::string format;
};

// The record text of an image held in memory, or none.
std::optional<std::string> readIdentitySection(std::span<const std::uint8_t> image);
// The same through positioned reads of an open file (at most four reads);
// a failed or short read gives none.
std::optional<std::string> readIdentitySectionFromFile(platform::File& file);

// The record's four members; none unless productId, version and buildId
// follow the id rule (1 to 96 ASCII letters, digits, '.', '-', '_', the
// first a letter or digit). Members that are no JSON strings count as empty.
std::optional<PluginIdentity> parseIdentityRecord(const std::optional<std::string>& text);

}  // namespace torva::nexory::plugins
