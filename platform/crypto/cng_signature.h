#pragma once
// RSA signature checks where Windows code would use CNG (BCrypt): a public
// key imported from an "RSA1" public blob, and RSASSA-PKCS1-v1_5 over a
// SHA-256 digest. Played by OpenSSL's libcrypto.
#include <cstdint>
#include <span>
#include <vector>

namespace platform::cng {

// The "RSA1" public blob: magic "RSA1", then little-endian u32 bit length,
// exponent length, modulus length, prime lengths (0, 0), then the exponent
// and the modulus, both big-endian.
std::vector<std::uint8_t> rsaPublicBlob(std::span<const std::uint8_t> modulus, std::span<const std::uint8_t> exponent);

// True when the signature is a valid PKCS#1 v1.5 signature of the 32-byte
// SHA-256 digest under the key in the blob. Any malformed input is false.
bool verifyPkcs1Sha256(std::span<const std::uint8_t> publicBlob, std::span<const std::uint8_t> digest,
                       std::span<const std::uint8_t> signature);

}  // namespace platform::cng
