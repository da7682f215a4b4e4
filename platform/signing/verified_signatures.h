#pragma once
// Internal to the signing stand-in: the signatures this process found
// trusted, each kept with exactly what decided it -- the signature block's
// bytes, the digest of the signed bytes and the trusted roots' files as they
// were read. The same block over the same digest, judged against the same
// roots, gets the same chain without decoding and checking it all again;
// every certificate of it is still checked against the clock of the moment.
// Roots read differently, another digest or another block is judged afresh.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/signing/code_signing.h"

namespace platform::signing {

class VerifiedSignatures {
public:
    // What decides a verification, in one text compared whole.
    static std::string keyOf(const std::vector<std::uint8_t>& signatureBlock, const std::array<std::uint8_t, 32>& digest,
                             const std::vector<std::string>& rootTexts);

    // The primary signer's chain kept for the key, when every certificate of
    // it is within its validity now.
    std::optional<std::vector<Certificate>> find(const std::string& key);
    void keep(std::string key, std::vector<Certificate> chain);

private:
    static constexpr std::size_t kept = 16;
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::vector<Certificate>>> entries_;
};

// The one memory of the process.
VerifiedSignatures& verifiedSignatures();

// Every certificate of a PEM text, in order.
std::vector<Certificate> certificatesInPem(const std::string& text);
// The same, decoded once per text: the trusted roots' files are read for
// every verification and rarely change.
std::vector<Certificate> certificatesOfRootText(const std::string& text);

}  // namespace platform::signing
