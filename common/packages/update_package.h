#pragma once
// Update packages of the three programs: a ZIP file holding exactly one
// stored entry named like its program, with a detached Ed25519 signature
// (base64) over the whole file. These checks take bytes and give a verdict;
// the updater and the application both run them.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "package_signer.h"
#include "common/names/names.h"

namespace torva::nexory::updates {

inline constexpr std::string_view applicationProgramName = names::applicationProgram;
inline constexpr std::string_view agentProgramName = names::agentProgram;
inline constexpr std::string_view updaterProgramName = names::updaterProgram;

// Limits of the files of a package set in the pending folder.
inline constexpr std::uint64_t packageLimit = 268435456u;  // 256 MiB
inline constexpr std::uint64_t signatureLimit = 256u;
inline constexpr std::uint64_t announcedVersionLimit = 32u;

// The Ed25519 public key that checks every package, 44 base64 characters.
inline constexpr std::string_view packageSignerKeyText = package_signer::publicKeyText;

// ZIP CRC-32 (reflected 0xEDB88320), bit by bit.
std::uint32_t crc32(std::span<const std::uint8_t> bytes) noexcept;

// The entry's bytes, a view into `package`, when the whole file is one
// stored entry named exactly `expectedName` and nothing else.
std::optional<std::span<const std::uint8_t>> storedSingleEntry(std::span<const std::uint8_t> package,
                                                               std::string_view expectedName);

// True only when `signatureText` (trailing blanks already dropped) is the
// padded standard base64 of a valid Ed25519 signature of every byte of
// `package` by the key in `publicKeyText`.
bool verifyArchiveSignature(std::span<const std::uint8_t> package, std::string_view signatureText,
                            std::string_view publicKeyText);

// The signature file's text without its trailing spaces, CR and LF bytes.
std::string_view trimSignatureText(std::span<const std::uint8_t> signatureFile);

}  // namespace torva::nexory::updates
