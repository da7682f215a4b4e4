/*
 * Makes the random verifier and its hash with libsodium, wiping the stack buffers before
 * returning; the returned strings are the caller's to wipe.
 */
#include "app/store/sign_in/pkce.h"

#include <array>

#include <sodium.h>

namespace torva::nexory::nexoryweb {

std::string randomHex64() {
    // A repeated call returns 1, not an error, so only negative results count as failure.
    if (sodium_init() < 0) return {};
    std::array<unsigned char, 32> bytes{};
    // 64 digits plus the terminating zero that sodium_bin2hex writes.
    std::array<char, 65> hex{};
    randombytes_buf(bytes.data(), bytes.size());
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    std::string out(hex.data(), 64);
    sodium_memzero(bytes.data(), bytes.size());
    sodium_memzero(hex.data(), hex.size());
    return out;
}

std::string codeChallenge(const std::string& verifier) {
    if (sodium_init() < 0) return {};
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    // Hashes the verifier's characters as they stand, not the bytes its hex digits encode.
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::array<char, sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, variant)> text{};
    sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(), variant);
    std::string out(text.data());
    sodium_memzero(digest.data(), digest.size());
    return out;
}

}  // namespace torva::nexory::nexoryweb
