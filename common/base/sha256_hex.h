#pragma once
// SHA-256 digests as 64 lower-case hexadecimal characters, whole or fed
// piece by piece (files read in parts).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/crypto/cng_hash.h"

namespace torva::nexory {

std::string sha256Hex(std::span<const std::uint8_t> bytes);
std::string sha256Hex(std::string_view bytes);

class Sha256 {
public:
    Sha256();
    void update(std::span<const std::uint8_t> bytes);
    // The hex text of everything fed so far; the digest is wiped afterwards.
    std::string finishHex();
    // The same as raw bytes, for a check that compares them.
    std::array<std::uint8_t, 32> finish();
    // A hash of what was fed so far that goes on on its own.
    Sha256 duplicate() const;

private:
    explicit Sha256(platform::cng::Sha256Hash hash) : hash_(std::move(hash)) {}
    platform::cng::Sha256Hash hash_;
};

// Lower-case hex of any bytes.
std::string hexOf(std::span<const std::uint8_t> bytes);

}  // namespace torva::nexory
