/*
 * Seals data under a device key that the derived backends supply through wrap and unwrap, and
 * keeps named records per identity. Short plaintexts are wrapped directly; longer ones are
 * encrypted with a fresh content key, and only that key is wrapped. The long form is laid out as
 * wrapped key, nonce, ciphertext and tag. openAgentVault chooses the backend.
 */
#include "agent/vault/vault_backend.h"

#include <algorithm>
#include <sodium.h>

#include "agent/vault/vault_error.h"
#include "agent/vault/internal/vault_records.h"
#include "agent/vault/vault_secret.h"
#include "agent/vault/internal/vault_software_backend.h"
#include "agent/vault/internal/vault_tpm_backend.h"
#include "platform/crypto/tpm.h"

namespace torva::vault {
namespace {

constexpr std::size_t contentKeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
static_assert(wrappedSize + nonceSize + tagSize == longFormOverhead);

// The identity prefix keeps the records of different identities apart. The infix also differs from
// the software backend's ".vault.soft.device.v1", so under one identity no record name can reach
// the device key.
std::u16string recordKey(const std::u16string& identity, std::string_view name) {
    return identity + u".vault.v1/" + widen(name);
}

}  // namespace

Backend::~Backend() = default;

std::vector<std::uint8_t> Backend::seal(std::span<const std::uint8_t> plaintext) {
    if (plaintext.size() <= maxShortPlaintext) return wrap(plaintext);
    requireCrypto();
    if (plaintext.size() > maxSealedPlaintext) fail("Sealed payload too large");
    Secret contentKey = allocSecret(contentKeySize);
    randombytes_buf(contentKey.data(), contentKey.size());
    std::vector<std::uint8_t> wrapped = wrap(contentKey.bytes());
    // unseal finds the nonce at this fixed offset, so a wrapped key of another size could not be
    // opened again.
    if (wrapped.size() != wrappedSize) fail("Invalid wrapped key size");

    std::vector<std::uint8_t> sealed(plaintext.size() + longFormOverhead);
    std::copy(wrapped.begin(), wrapped.end(), sealed.begin());
    std::uint8_t* nonce = sealed.data() + wrappedSize;
    randombytes_buf(nonce, nonceSize);
    unsigned long long written = 0;
    // The wrapped key is authenticated as additional data, so changing it makes decryption fail.
    // The output grows by the 16-byte tag.
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + nonceSize, &written, plaintext.data(), plaintext.size(),
                                                   sealed.data(), wrappedSize, nullptr, nonce, contentKey.data()) != 0 ||
        written != plaintext.size() + tagSize)
        fail("Sealed payload encryption failed");
    return sealed;
}

std::size_t Backend::unseal(std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out) {
    // The length alone tells the forms apart: a long form has at least wrappedSize + 41 bytes, for
    // a 24-byte nonce, a 16-byte tag and one byte of text. wrap must therefore return exactly
    // wrappedSize bytes for short plaintexts.
    if (sealed.size() == wrappedSize) return unwrap(sealed, out);
    requireCrypto();
    if (sealed.size() < longFormOverhead + 1 || sealed.size() > maxSealedPlaintext + longFormOverhead)
        fail("Invalid sealed payload size");
    const std::size_t length = sealed.size() - longFormOverhead;
    if (out.size() < length) fail("Sealed payload too large for output");

    Secret contentKey = allocSecret(contentKeySize);
    if (unwrap(sealed.first(wrappedSize), contentKey.bytes()) != contentKeySize) fail("Invalid wrapped key");
    const std::uint8_t* nonce = sealed.data() + wrappedSize;
    const std::span<const std::uint8_t> cipher = sealed.subspan(wrappedSize + nonceSize);
    unsigned long long plainLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &plainLength, nullptr, cipher.data(), cipher.size(),
                                                   sealed.data(), wrappedSize, nonce, contentKey.data()) != 0) {
        // Clears the whole output, not just length bytes, so the caller finds no partial plaintext
        // after the throw.
        sodium_memzero(out.data(), out.size());
        fail("Sealed payload authentication failed");
    }
    return length;
}

std::vector<std::uint8_t> Backend::readRecord(std::string_view name) {
    // The vault:: qualifier is needed, as the plain name would find this member instead.
    return vault::readRecord(recordKey(identity_, name));
}

void Backend::writeRecord(std::string_view name, std::span<const std::uint8_t> bytes) {
    vault::writeRecord(recordKey(identity_, name), bytes);
}

void Backend::removeRecord(std::string_view name) { vault::removeRecord(recordKey(identity_, name)); }

std::unique_ptr<Backend> openAgentVault(std::string_view identity) {
    if (identity != releaseIdentity && identity != localTestIdentity) fail("Unsupported vault agent identity");
    const std::string_view account = identity == releaseIdentity ? releaseServiceAccount : localTestServiceAccount;
    const auto tpm = platform::tpmDeviceInfo();
    if (!tpm) {
        // Only a definite "not found" leads to the software key. Any other error throws, so a
        // passing TPM fault does not switch the agent to a different device key.
        if (tpm.error() != platform::tbs::tpmNotFound) failWithCode("TPM availability check failed", tpm.error());
        return std::make_unique<SoftwareBackend>(widen(identity), account);
    }
    // A machine with a TPM never falls back to software keys.
    return std::make_unique<WindowsBackend>(widen(identity), account);
}

}  // namespace torva::vault
