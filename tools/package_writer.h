#pragma once
// Writing update packages: a ZIP file with one stored entry and nothing else
// (no data descriptor, extra field or comment), and its detached Ed25519
// signature in base64. Shared by the package tool and the tests.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/packages/update_package.h"

namespace torva::nexory::package_writer {

inline void putU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// The package file: local header, entry, directory header, end record.
inline std::vector<std::uint8_t> storedPackage(std::string_view name, std::span<const std::uint8_t> entry) {
    const auto n = static_cast<std::uint32_t>(entry.size());
    const auto nameLength = static_cast<std::uint32_t>(name.size());
    const std::uint32_t crc = updates::crc32(entry);
    std::vector<std::uint8_t> out;
    out.reserve(entry.size() + 2 * name.size() + 98);
    putU32(out, 0x04034B50u);
    putU16(out, 20);  // version needed
    putU16(out, 0);   // flags
    putU16(out, 0);   // stored
    putU16(out, 0);   // time
    putU16(out, 0x21);  // date 1980-01-01
    putU32(out, crc);
    putU32(out, n);
    putU32(out, n);
    putU16(out, nameLength);
    putU16(out, 0);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), entry.begin(), entry.end());
    const auto directory = static_cast<std::uint32_t>(out.size());
    putU32(out, 0x02014B50u);
    putU16(out, 20);  // made by
    putU16(out, 20);  // needed
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, 0x21);
    putU32(out, crc);
    putU32(out, n);
    putU32(out, n);
    putU16(out, nameLength);
    putU16(out, 0);  // extra
    putU16(out, 0);  // comment
    putU16(out, 0);  // disk
    putU16(out, 0);  // internal attributes
    putU32(out, 0);  // external attributes
    putU32(out, 0);  // local header offset
    out.insert(out.end(), name.begin(), name.end());
    putU32(out, 0x06054B50u);
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, 1);
    putU16(out, 1);
    putU32(out, 46 + nameLength);
    putU32(out, directory);
    putU16(out, 0);
    return out;
}

// The 32-byte seed of an Ed25519 private key in PEM (PKCS #8) form, as
// "openssl genpkey -algorithm ed25519" writes it.
inline std::optional<std::array<unsigned char, 32>> seedFromPem(std::string_view pem) {
    constexpr std::string_view begin = "-----BEGIN PRIVATE KEY-----";
    constexpr std::string_view end = "-----END PRIVATE KEY-----";
    const auto from = pem.find(begin);
    const auto to = pem.find(end);
    if (from == std::string_view::npos || to == std::string_view::npos || to < from) return std::nullopt;
    const std::string_view body = pem.substr(from + begin.size(), to - from - begin.size());
    constexpr std::array<unsigned char, 16> prefix = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                                      0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
    std::array<unsigned char, 48> der{};
    std::size_t written = 0;
    if (sodium_init() < 0 ||
        sodium_base642bin(der.data(), der.size(), body.data(), body.size(), " \r\n", &written, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        written != der.size() || !std::equal(prefix.begin(), prefix.end(), der.begin())) {
        sodium_memzero(der.data(), der.size());
        return std::nullopt;
    }
    std::array<unsigned char, 32> seed{};
    std::copy(der.begin() + 16, der.end(), seed.begin());
    sodium_memzero(der.data(), der.size());
    return seed;
}

// The 88-character base64 text of the detached signature of `bytes`.
inline std::string signatureText(std::span<const std::uint8_t> bytes, std::array<unsigned char, 32> seed) {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), secretKey.data());
    sodium_memzero(secretKey.data(), secretKey.size());
    sodium_memzero(seed.data(), seed.size());
    std::string text(sodium_base64_ENCODED_LEN(signature.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), signature.data(), signature.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

}  // namespace torva::nexory::package_writer
