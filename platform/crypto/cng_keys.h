#pragma once
// Software RSA keys as Windows CNG (BCrypt, "RSA" provider) offers them:
// generation, export and import of the full private blob
// (BCRYPT_RSAFULLPRIVATE_BLOB layout), and RSA-OAEP with SHA-256 for hash
// and mask generation and an empty label. Failures are NTSTATUS values.
#include <cstdint>
#include <span>

#include "platform/base/result.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace platform {

namespace ntstatus {
inline constexpr WinCode unsuccessful = 0xC0000001u;
inline constexpr WinCode invalidParameter = 0xC000000Du;
inline constexpr WinCode noMemory = 0xC0000017u;
inline constexpr WinCode bufferTooSmall = 0xC0000023u;
inline constexpr WinCode invalidBufferSize = 0xC0000206u;
inline constexpr WinCode notSupported = 0xC00000BBu;
}  // namespace ntstatus

// "RSA3": the magic of a full private blob.
inline constexpr std::uint32_t rsaFullPrivateMagic = 0x33415352u;

// An RSA key pair held by the layer; the private part never leaves it except
// through exportRsaFullPrivateBlob.
class RsaKey {
public:
    RsaKey() = default;
    ~RsaKey();
    RsaKey(RsaKey&& other) noexcept;
    RsaKey& operator=(RsaKey&& other) noexcept;
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    bool isLoaded() const noexcept { return key_ != nullptr; }
    unsigned bits() const noexcept;

private:
    friend Result<RsaKey> generateRsaKey(unsigned);
    friend Result<RsaKey> importRsaFullPrivateBlob(std::span<const std::uint8_t>);
    friend EVP_PKEY* hostKeyOf(const RsaKey&) noexcept;
    explicit RsaKey(EVP_PKEY* key) noexcept : key_(key) {}
    EVP_PKEY* key_ = nullptr;
};

// Generates and finalises a key pair (bits 1024 to 16384, a multiple of 64).
Result<RsaKey> generateRsaKey(unsigned bits);

// Writes the full private blob into `out` and returns its size; with an
// empty `out` returns the size only. A smaller `out` gives bufferTooSmall.
Result<std::size_t> exportRsaFullPrivateBlob(const RsaKey& key, std::span<std::uint8_t> out);
Result<RsaKey> importRsaFullPrivateBlob(std::span<const std::uint8_t> blob);

// RSA-OAEP (SHA-256, empty label). Both return the output size; with an
// empty `out` they only say how much room is needed.
Result<std::size_t> rsaOaepEncrypt(const RsaKey& key, std::span<const std::uint8_t> plaintext,
                                   std::span<std::uint8_t> out);
Result<std::size_t> rsaOaepDecrypt(const RsaKey& key, std::span<const std::uint8_t> ciphertext,
                                   std::span<std::uint8_t> out);

}  // namespace platform
