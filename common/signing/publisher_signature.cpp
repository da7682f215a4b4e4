/*
 * Decides whether a file is signed by the maker. The isMakerSignedFile overloads all end in
 * makerSignedAt, which opens the file, compares its id when one is expected and has
 * verifyPublisherSignature judge it through that same handle. There the platform verifies the
 * signature first; signerChainMatches then checks the first signer's subject, the digest of the
 * top certificate and, where the table row names one, a key usage. A SignedBytesMemory, when
 * given, supplies an earlier digest or receives the new one.
 */
#include "common/signing/publisher_signature.h"
#include "common/base/sha256_hex.h"

#include <sodium.h>

#include <thread>

namespace torva::nexory {
namespace {

constexpr std::string_view organisationOid = "2.5.4.10";
constexpr std::string_view countryOid = "2.5.4.6";
// Four attempts mean at most three waits, so a file that stays held is given up after about 150
// ms.
constexpr int openAttempts = 4;
constexpr std::chrono::milliseconds openRetryDelay{50};

}  // namespace

int verifyPublisherSignature(std::string_view path, platform::File* heldFile, bool onlineRevocation,
                             SignerTable table, const std::array<std::uint8_t, 32>* signedBytesDigest,
                             std::optional<std::array<std::uint8_t, 32>>* signedBytesDigestMade) {
    if (path.empty()) return signatureNotVerified;
    platform::TrustState state;
    const platform::WinCode status =
        state.verify({path, heldFile, onlineRevocation, signedBytesDigest, signedBytesDigestMade});
    bool matched = false;
    // The signers count only after the platform accepted the signature, and they are judged before
    // close() ends the state they come from.
    if (status == platform::winerr::success && !state.signers().empty()) {
        const auto& chain = state.signers().front().chain;
        // Signer and top must be two entries of the chain, so a lone self-signed certificate never
        // matches.
        if (chain.size() >= 2)
            matched = signerChainMatches(chain.front(), chain.back(), table, makerOrganisation, makerCountry);
    }
    state.close();
    if (matched) return signedByMaker;
    return status == platform::winerr::success ? signerNotMaker : signatureNotVerified;
}

namespace {

void sleepFor(std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); }

bool makerSignedAt(std::string_view path, const platform::FileId* expected, const RetryWait& wait,
                   SignedBytesMemory* memory = nullptr) {
    if (path.empty()) return false;
    for (int attempt = 1;; ++attempt) {
        // A program every user runs: a reader's marks on it never deny it to the others.
        auto opened = platform::openFile(path, platform::accessRead, platform::shareRead,
                                         platform::Disposition::openExisting, platform::flagWritersMarksOnly);
        // Only a sharing violation is tried again; a missing file or refused access answers false
        // at once. The fourth violation returns before another wait, and an empty wait function
        // retries without a pause.
        if (!opened) {
            if (opened.error() != platform::winerr::sharingViolation || attempt == openAttempts) return false;
            if (wait) wait(openRetryDelay);
            continue;
        }
        platform::File file = std::move(*opened);
        const auto info = file.info();
        if (!info || info->kind != platform::EntryKind::file) return false;
        // The id comes from the open handle, so a file swapped in at this path before the open
        // shows another id and is refused.
        if (expected != nullptr && !(info->id == *expected)) return false;
        // Taken before the bytes are read, so that keep() can tell whether the file's last change
        // had settled by then.
        const platform::FileTime hashedFrom = platform::fileTimeNow();
        const auto known = memory != nullptr ? memory->find(*info) : std::nullopt;
        std::optional<SignedBytesMemory::Digest> made;
        // With a memory, either the known digest goes in or a new one is asked for, never both;
        // without a memory both pointers are null.
        const int result = verifyPublisherSignature(path, &file, false, pinnedSigners, known ? &*known : nullptr,
                                                    memory != nullptr && !known ? &made : nullptr);
        file.close();
        // Only a digest of a file judged the maker's is kept, under the info read before hashing.
        if (result == signedByMaker && made) memory->keep(*info, *made, hashedFrom);
        return result == signedByMaker;
    }
}

}  // namespace

bool isMakerSignedFile(std::string_view path) { return makerSignedAt(path, nullptr, sleepFor); }

bool isMakerSignedFile(std::string_view path, const RetryWait& wait) { return makerSignedAt(path, nullptr, wait); }

bool isMakerSignedFile(std::string_view path, const platform::FileId& expected, const RetryWait& wait) {
    return makerSignedAt(path, &expected, wait);
}

bool isMakerSignedFile(std::string_view path, const platform::FileId& expected, const RetryWait& wait,
                       SignedBytesMemory& memory) {
    return makerSignedAt(path, &expected, wait, &memory);
}

bool signerChainMatches(const platform::Certificate& signer, const platform::Certificate& top, SignerTable table,
                        std::string_view organisation, std::string_view country) {
    if (!signer.isPresent() || !top.isPresent()) return false;
    if (!signerSubjectMatches(signer, organisation, country)) return false;
    const std::string digest = certificateSha256Hex(top);
    // A failed digest must stop here, as empty text would equal a table row whose digest is empty.
    if (digest.empty()) return false;
    for (const auto& row : table) {
        if (row.digest != digest) continue;
        // The first row with this digest decides alone: if its usage is missing from the signer,
        // no later row is tried.
        return row.identityUsage.empty() ? true : hasEnhancedKeyUsage(signer, row.identityUsage);
    }
    return false;
}

bool signerSubjectMatches(const platform::Certificate& certificate, std::string_view organisation,
                          std::string_view country) {
    const auto attributes = certificate.subjectAttributes();
    if (!attributes || attributes->empty()) return false;
    int organisations = 0;
    int countries = 0;
    bool organisationMatched = false;
    bool countryMatched = false;
    for (const auto& attribute : *attributes) {
        if (attribute.oid == organisationOid) {
            ++organisations;
            organisationMatched = attribute.value == organisation;
        } else if (attribute.oid == countryOid) {
            ++countries;
            countryMatched = attribute.value == country;
        }
    }
    // The counts matter because the loop keeps only the last comparison: a subject with two
    // organisations is refused even when the second one matches.
    return organisations == 1 && countries == 1 && organisationMatched && countryMatched;
}

std::string certificateSha256Hex(const platform::Certificate& certificate) {
    const auto der = certificate.encoded();
    // sodium_init gives 1 when the library is already initialised, so only a negative result is a
    // failure.
    if (der.empty() || sodium_init() < 0) return {};
    return sha256Hex(der);
}

bool hasEnhancedKeyUsage(const platform::Certificate& certificate, std::string_view identifier) {
    const auto usages = certificate.enhancedKeyUsageExtension();
    if (!usages || usages->empty()) return false;
    for (const auto& usage : *usages)
        if (usage == identifier) return true;
    return false;
}

}  // namespace torva::nexory
