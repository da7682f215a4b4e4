#pragma once
// Data protection (DPAPI, current-user scope) of the stand-in machine.
//
// Each account has a master key in the machine root ("dpapi/<hash>.key",
// 32 random bytes, mode 0600, owned by the account's host user), made on
// first use. The protection key is derived from that master key and the
// machine identifier, so a blob opens only for the same account on the same
// machine. Blobs are XChaCha20-Poly1305 with the description and the optional
// entropy bound as associated data: "NXDP" magic, u16 description length,
// the description, a 24-byte nonce, then the ciphertext and its tag.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

// Protects data for the current account (CryptProtectData, no user interface).
Result<std::vector<std::uint8_t>> protectData(std::span<const std::uint8_t> data,
                                              std::span<const std::uint8_t> entropy,
                                              std::string_view description);

struct UnprotectedData {
    std::vector<std::uint8_t> data;  // the caller wipes it when done
    std::string description;
};

// Opens a blob made by protectData for the current account. Another account,
// another machine, other entropy or any changed byte gives winerr::invalidData.
Result<UnprotectedData> unprotectData(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy);

// Host file of an account's master key (the one place that maps accounts to
// key files).
std::filesystem::path dataProtectionKeyFile(std::string_view accountName);

}  // namespace platform
