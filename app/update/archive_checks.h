#pragma once
// The checks an archive passes before anything of it is handed on: its
// address, its length and its Ed25519 signature; for the agent's and the
// updater's archives also the one stored entry and the SHA-256 of the
// program in it. The key is the package signer's, which the updater checks
// the same packages with.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/update/feed_reader.h"

namespace torva::nexory::updates {

// Nothing when all checks pass, else "address", "length" or "signature".
std::optional<std::string_view> appArchiveFault(std::string_view url, std::span<const std::uint8_t> archive,
                                                std::uint64_t announcedLength, std::string_view signature,
                                                std::string_view publicKeyText);

// The program's bytes, a view into `archive`, or nothing after one log line
// that begins with the name.
std::optional<std::span<const std::uint8_t>> checkComponentArchive(std::string_view name,
                                                                   const FeedComponent& component,
                                                                   std::span<const std::uint8_t> archive,
                                                                   std::string_view entryName,
                                                                   std::string_view publicKeyText);

}  // namespace torva::nexory::updates
