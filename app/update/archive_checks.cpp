/*
 * An archive passes through checks in a fixed order and the first failure decides the result.
 * appArchiveFault tests address, length and signature, and checkComponentArchive runs it first,
 * then looks inside the archive for the single stored program and compares its hash. Nothing is
 * unpacked before the signature has matched.
 */
#include "app/update/archive_checks.h"

#include "app/core/program_log.h"
#include "app/update/feed_addresses.h"
#include "app/update/feed_values.h"
#include "common/base/sha256_hex.h"
#include "common/packages/update_package.h"

namespace torva::nexory::updates {

std::optional<std::string_view> appArchiveFault(std::string_view url, std::span<const std::uint8_t> archive,
                                                std::uint64_t announcedLength, std::string_view signature,
                                                std::string_view publicKeyText) {
    if (!zipName(url)) return "address";
    // An empty archive is refused even when the announced length is also 0. With 500 announced,
    // 499 or 501 bytes both give "length", so the signature is computed only over a complete
    // archive.
    if (archive.empty() || archive.size() != announcedLength || archive.size() > largestArchive) return "length";
    if (!verifyArchiveSignature(archive, signature, publicKeyText)) return "signature";
    return std::nullopt;
}

std::optional<std::span<const std::uint8_t>> checkComponentArchive(std::string_view name,
                                                                   const FeedComponent& component,
                                                                   std::span<const std::uint8_t> archive,
                                                                   std::string_view entryName,
                                                                   std::string_view publicKeyText) {
    const std::string prefix(name);
    if (const auto fault =
            appArchiveFault(component.url, archive, component.length, component.edSignature, publicKeyText)) {
        writeLogLine(prefix + ": archive refused, " + std::string(*fault));
        return std::nullopt;
    }
    const auto entry = storedSingleEntry(archive, entryName);
    if (!entry) {
        writeLogLine(prefix + ": archive refused, not a single stored " + std::string(entryName));
        return std::nullopt;
    }
    // The hash covers the program inside, not the zip around it.
    if (sha256Hex(*entry) != component.sha256) {
        writeLogLine(prefix + ": archive refused, executable differs from the announced sha256");
        return std::nullopt;
    }
    // This is a view, so the caller must keep the archive's bytes alive while using it.
    return entry;
}

}  // namespace torva::nexory::updates
