#pragma once
// The delivery archive of one format, opened in memory to take its plug-in
// out: exactly one plug-in at the archive's root, entry paths that cannot
// leave it, and the binary where the format keeps it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/binary_bytes.h"
#include "app/store/formats/builds.h"
#include "common/plugins/plugin_format.h"

namespace torva::nexory {

inline constexpr std::uint64_t archiveLimit = 268435456;  // 256 MiB
inline constexpr std::uint64_t binaryLimit = 134217728;   // 128 MiB
inline constexpr int archiveEntryLimit = 2000;

// An archive's bytes in memory, shared with the binary views into it.
using ArchiveBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

struct DeliveryArchive {
    std::string name;   // the plug-in's entry at the root, "Sonwick.vst3"
    BinaryBytes bytes;  // the plug-in binary: a view of the archive when stored there, else taken out
    bool ok = false;
};

// A downloaded archive: its file and, when the download kept them, the very
// bytes it received and hashed (`digest`), which then need no second
// reading and no second digest.
struct FetchedArchive {
    FetchedArchive(std::string file) : path(std::move(file)) {}  // NOLINT: a file alone
    FetchedArchive(std::string file, ArchiveBytes received, std::string receivedDigest)
        : path(std::move(file)), bytes(std::move(received)), digest(std::move(receivedDigest)) {}
    std::string path;
    ArchiveBytes bytes;
    std::string digest;
};

// 1..1024 bytes, relative, no "\" or ":", no control byte, no empty, "." or
// ".." component; one trailing "/" (a folder entry) is allowed.
bool isSafeRelativePath(std::string_view name);

// Where the binary lies inside the archive: "<root>/<subfolder>/<root>" for
// a bundle format, the root itself otherwise.
std::string binaryPathInArchive(std::string_view root, const plugins::PluginFormat& format);

// The checks of the archive in memory; `reason` is "rejected archive" or
// "rejected name" when it is refused, cleared when it is taken. A binary
// stored uncompressed is handed on as a view of the archive, one compressed
// is taken out. Never throws.
DeliveryArchive checkDeliveryArchive(const plugins::PluginFormat& format, const ArchiveBytes& bytes,
                                     std::string& reason);

// The checks of a downloaded archive, made on the very bytes that will be
// placed: their SHA-256 against the delivery's, one plug-in at the root of
// safe entries, and its identity record naming the delivery's product,
// build, version and this format. `bytesDigest`, when not empty, is the
// SHA-256 these bytes were found to have as they were received. Throws
// std::runtime_error with the user's text; an archive whose binary cannot be
// taken out after all comes back not ok with its reason, as from
// checkDeliveryArchive.
DeliveryArchive checkArchive(const plugins::PluginFormat& format, const ArchiveBytes& bytes,
                             const std::string& expectedSha256, const catalogue::Build& build, std::string& reason,
                             const std::string& bytesDigest = {});

// Where an entry stored uncompressed lies in a ZIP held in memory: its
// `size` bytes, when the central directory and the entry's local header
// both name it, stored, of that size, unencrypted and within the bytes.
std::optional<std::span<const std::uint8_t>> storedEntry(std::span<const std::uint8_t> zip, std::string_view name,
                                                         std::uint64_t size);

// The whole archive file (1 byte to 256 MiB); throws std::runtime_error with
// the user's text otherwise.
std::vector<std::uint8_t> readArchiveFile(const std::string& path);

}  // namespace torva::nexory
