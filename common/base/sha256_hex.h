#pragma once
// SHA-256 digests as 64 lower-case hexadecimal characters, whole or fed
// piece by piece (files read in parts).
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

private:
    platform::cng::Sha256Hash hash_;
};

// Lower-case hex of any bytes.
std::string hexOf(std::span<const std::uint8_t> bytes);

}  // namespace torva::nexory
