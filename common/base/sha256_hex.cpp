/*
 * Feeds bytes to the platform's SHA-256 hash and renders digests as hex text. The text form of
 * sha256Hex goes through the span form, which runs one update and then finishHex, and that uses
 * hexOf.
 */
#include "common/base/sha256_hex.h"

#include <sodium.h>

namespace torva::nexory {

std::string hexOf(std::span<const std::uint8_t> bytes) {
    // The extra byte takes the terminating NUL that sodium_bin2hex writes; pop_back removes it
    // again.
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    hex.pop_back();
    return hex;
}

Sha256::Sha256() = default;

void Sha256::update(std::span<const std::uint8_t> bytes) { hash_.update(bytes); }

std::string Sha256::finishHex() {
    auto digest = hash_.finish();
    std::string hex = hexOf(digest);
    sodium_memzero(digest.data(), digest.size());
    return hex;
}

std::array<std::uint8_t, 32> Sha256::finish() { return hash_.finish(); }

Sha256 Sha256::duplicate() const { return Sha256(hash_.duplicate()); }

std::string sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finishHex();
}

std::string sha256Hex(std::string_view bytes) {
    return sha256Hex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace torva::nexory
