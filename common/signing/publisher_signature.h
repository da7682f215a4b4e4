#pragma once
// Whether a program or plug-in file carries a valid Authenticode signature
// made by the maker: the system verifies the signature and its chain, then
// the signer must have the maker's subject, a pinned top certificate and,
// for the rows that name one, the maker's identity usage.
#include <array>
#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "platform/signing/code_signing.h"
#include "platform/files/files.h"
#include "signing_settings.h"

namespace torva::nexory {

// One accepted top certificate of a signer's chain.
struct PinnedSigner {
    std::string_view digest;         // SHA-256 of its DER, 64 lower-case hex characters
    std::string_view identityUsage;  // usage the signer must list; empty: none needed
};

using SignerTable = std::span<const PinnedSigner>;

// The maker's two accepted roots, in order (build settings).
inline constexpr std::array<PinnedSigner, 2> pinnedSigners = {{
    {signing_settings::pinnedRoot1Sha256, signing_settings::identityUsage},
    {signing_settings::pinnedRoot2Sha256, {}},
}};

inline constexpr std::string_view makerOrganisation = signing_settings::makerOrganisation;
inline constexpr std::string_view makerCountry = signing_settings::makerCountry;

// Results of verifyPublisherSignature.
inline constexpr int signedByMaker = 0;
inline constexpr int signatureNotVerified = 1;  // none, invalid, untrusted, or an empty path
inline constexpr int signerNotMaker = 2;        // valid signature, but the signer checks failed

// 0, 1 or 2 as above. When `heldFile` is given the file is verified through
// it, so it cannot be exchanged between the check and its use.
int verifyPublisherSignature(std::string_view path, platform::File* heldFile, bool onlineRevocation,
                             SignerTable table);

// How isMakerSignedFile waits between attempts on a file held without read sharing.
using RetryWait = std::function<void(std::chrono::milliseconds)>;

// True only when the path opens as a disk file whose signature is the maker's
// (pinnedSigners, revocation offline). A file held without read sharing is
// tried 4 times, 50 ms apart. (The programs judge known files with the form
// below; tests use these two.)
bool isMakerSignedFile(std::string_view path);
bool isMakerSignedFile(std::string_view path, const RetryWait& wait);
// The same check of one known file: the path must open that very file (a
// file renamed over the path since is not judged), and its signature is
// verified through the handle that was compared. The agent judges the
// program a pipe client runs so.
bool isMakerSignedFile(std::string_view path, const platform::FileId& expected, const RetryWait& wait);

bool signerChainMatches(const platform::Certificate& signer, const platform::Certificate& top, SignerTable table,
                        std::string_view organisation, std::string_view country);
// Exactly one O and one C attribute in the subject, each equal to the given text.
bool signerSubjectMatches(const platform::Certificate& certificate, std::string_view organisation,
                          std::string_view country);
// Lower-case hex SHA-256 of the certificate's encoded bytes, or empty.
std::string certificateSha256Hex(const platform::Certificate& certificate);
// Whether the certificate's enhanced key usage extension lists `identifier`.
bool hasEnhancedKeyUsage(const platform::Certificate& certificate, std::string_view identifier);

}  // namespace torva::nexory
