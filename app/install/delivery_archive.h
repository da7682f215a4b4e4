#pragma once
// The delivery archive of one format, opened in memory to take its plug-in
// out: exactly one plug-in at the archive's root, entry paths that cannot
// leave it, and the binary where the format keeps it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/plugins/plugin_format.h"

namespace torva::nexory {

inline constexpr std::uint64_t archiveLimit = 268435456;  // 256 MiB
inline constexpr std::uint64_t binaryLimit = 134217728;   // 128 MiB
inline constexpr int archiveEntryLimit = 2000;

struct DeliveryArchive {
    std::string name;                 // the plug-in's entry at the root, "Sonwick.vst3"
    std::vector<std::uint8_t> bytes;  // the plug-in binary
    bool ok = false;
};

// 1..1024 bytes, relative, no "\" or ":", no control byte, no empty, "." or
// ".." component; one trailing "/" (a folder entry) is allowed.
bool isSafeRelativePath(std::string_view name);

// Where the binary lies inside the archive: "<root>/<subfolder>/<root>" for
// a bundle format, the root itself otherwise.
std::string binaryPathInArchive(std::string_view root, const plugins::PluginFormat& format);

// The checks of the archive in memory; `reason` is "rejected archive" or
// "rejected name" when it is refused, cleared when it is taken. Never throws.
DeliveryArchive checkDeliveryArchive(const plugins::PluginFormat& format, const std::vector<std::uint8_t>& bytes,
                                     std::string& reason);

// The whole archive file (1 byte to 256 MiB); throws std::runtime_error with
// the user's text otherwise.
std::vector<std::uint8_t> readArchiveFile(const std::string& path);

}  // namespace torva::nexory
