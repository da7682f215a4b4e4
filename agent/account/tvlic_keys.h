#pragma once
// RSA public keys of account statements: PEM and DER reading, and RS256
// verification.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvlic {

struct RsaPublicKey {
    std::vector<std::uint8_t> modulus;   // big-endian, no leading zero byte
    std::vector<std::uint8_t> exponent;  // big-endian
    bool valid = false;
};

// The bytes of the PEM block with this label; empty when absent or broken.
std::vector<std::uint8_t> pemDecode(std::string_view text, std::string_view label);

struct DerHeader {
    std::uint8_t tag = 0;
    std::size_t contentStart = 0;
    std::size_t length = 0;
};
// Reads a tag and a length at `at`; the content must fit in the bytes.
std::optional<DerHeader> derReadHeader(std::span<const std::uint8_t> bytes, std::size_t at);
// Reads an INTEGER at `at`: its magnitude (leading zero dropped) and where it ends.
std::optional<std::pair<std::vector<std::uint8_t>, std::size_t>> derReadInteger(std::span<const std::uint8_t> bytes,
                                                                                std::size_t at);

RsaPublicKey parsePkcs1RsaKey(std::span<const std::uint8_t> der);
RsaPublicKey parsePublicKey(std::string_view pem);

bool verifyRs256(const RsaPublicKey& key, std::span<const std::uint8_t> signedBytes,
                 std::span<const std::uint8_t> signature);

}  // namespace tvlic
