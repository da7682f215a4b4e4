#pragma once
// The stand-in machine's form of an Authenticode signature: a trailer after
// the file's own bytes (ELF programs and PE plug-ins alike, as loaders ignore
// trailing bytes):
//
//   [signed bytes][CMS SignedData, DER, detached][footer: 16 bytes]
//   footer = "NXSIGN01" (8 bytes) + CMS length (u64 little-endian)
//
// The CMS signature covers every byte before the CMS and carries the
// signer's certificate chain. See platform/signing/code_signing.h.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::size_t signatureFooterSize = 16;
inline constexpr std::array<std::uint8_t, 8> signatureFooterMagic = {'N', 'X', 'S', 'I', 'G', 'N', '0', '1'};
// Larger CMS blobs are not believed (a certificate chain fits many times over).
inline constexpr std::uint64_t maxSignatureBytes = 1u << 20;

// Where a trailer's parts lie in a file.
struct SignatureTrailerPlace {
    std::uint64_t signedLength = 0;  // bytes covered, from offset 0
    std::uint64_t cmsLength = 0;     // the CMS starts at signedLength
};

// Reads a footer (the last 16 bytes of a file of fileSize bytes). Empty when
// the magic is missing or the length does not fit the file.
std::optional<SignatureTrailerPlace> parseSignatureFooter(std::span<const std::uint8_t> footer,
                                                          std::uint64_t fileSize);

// The trailer (CMS and footer) that signs `content` with the PEM private key
// and the PEM chain (signer first, then its issuers). Empty with a reason in
// `error` when the key or chain is unusable or does not match.
// No program of the product signs: the signing tool and tests use this and unsignedLength.
std::optional<std::vector<std::uint8_t>> makeSignatureTrailer(std::span<const std::uint8_t> content,
                                                              std::string_view keyPem, std::string_view chainPem,
                                                              std::string& error);

// The length of `bytes` without a trailer, or all of it when it has none.
std::uint64_t unsignedLength(std::span<const std::uint8_t> bytes);

}  // namespace platform
