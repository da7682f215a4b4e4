#pragma once
// The delivery archive of one format, opened in memory to take its plug-in
// out: exactly one plug-in at the archive's root, entry paths that cannot
// leave it, and the binary where the format keeps it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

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

// The checks of a downloaded archive, made on the very bytes that will be
// placed: their SHA-256 against the delivery's, one plug-in at the root of
// safe entries, and its identity record naming the delivery's product,
// build, version and this format. Throws std::runtime_error with the user's
// text; an archive whose binary cannot be taken out after all comes back
// not ok with its reason, as from checkDeliveryArchive.
DeliveryArchive checkArchive(const plugins::PluginFormat& format, const std::vector<std::uint8_t>& bytes,
                             const std::string& expectedSha256, const juce::var& delivery, std::string& reason);

// The whole archive file (1 byte to 256 MiB); throws std::runtime_error with
// the user's text otherwise.
std::vector<std::uint8_t> readArchiveFile(const std::string& path);

}  // namespace torva::nexory
