/*
 * Wraps and unwraps with a 2048-bit RSA key that is stored as a record and used in memory. Both
 * operations load the key on first use and keep it in key_, but only wrapping may create one. The
 * stored key is protected twice, here with its own entropy and again by writeRecord, so loading
 * removes the record layer first and this one second.
 */
#include "agent/vault/internal/vault_software_backend.h"

#include <algorithm>
#include <sodium.h>

#include "agent/vault/internal/vault_account.h"
#include "agent/vault/vault_error.h"
#include "agent/vault/internal/vault_records.h"
#include "agent/vault/vault_secret.h"
#include "platform/crypto/data_protection.h"

namespace torva::vault {
namespace {

// Build constant: changing it makes an existing software key unloadable.
constexpr std::string_view keyEntropyText = "TorvaNexoryVaultDeviceKeyEnt01";
static_assert(keyEntropyText.size() == 30);
constexpr std::string_view keyDescription = "TORVA Nexory vault key";

std::span<const std::uint8_t> keyEntropy() {
    return {reinterpret_cast<const std::uint8_t*>(keyEntropyText.data()), keyEntropyText.size()};
}

}  // namespace

SoftwareBackend::SoftwareBackend(std::u16string identity, std::string_view serviceAccount)
    : Backend(std::move(identity)) {
    requireServiceAccount(serviceAccount);
    // The layer's RSA provider needs no opening: it is always there.
}

void SoftwareBackend::loadKey(bool allowCreate) {
    if (key_.isLoaded()) return;
    std::vector<std::uint8_t> record = vault::readRecord(keyRecordKey());
    if (record.empty()) {
        // unwrap passes false: a new key could not open anything sealed under the lost one.
        if (!allowCreate) fail("Software device key unavailable");
        createKey();
        return;
    }
    auto opened = platform::unprotectData(record, keyEntropy());
    if (!opened) failWithCode("Software vault key unprotection failed", opened.error());
    Secret blob;
    // The unprotected key still lies in ordinary memory here, so a failed allocation must wipe it
    // before the error goes on.
    try {
        blob = allocSecret(opened->data.size());
    } catch (...) {
        sodium_memzero(opened->data.data(), opened->data.size());
        throw;
    }
    std::copy(opened->data.begin(), opened->data.end(), blob.data());
    sodium_memzero(opened->data.data(), opened->data.size());
    auto imported = platform::importRsaFullPrivateBlob(blob.bytes());
    // Released before the import result is tested, so the key bytes are wiped at once on both
    // paths.
    freeSecret(blob);
    if (!imported) fail("Software key import failed");
    key_ = std::move(imported.value());
}

void SoftwareBackend::createKey() {
    auto generated = platform::generateRsaKey(2048);
    if (!generated) fail("Software key generation failed");
    // The empty output only asks for the size; the second call fills locked memory of that size.
    const auto size = platform::exportRsaFullPrivateBlob(*generated, {});
    if (!size || *size == 0) fail("Software key export size failed");
    Secret blob = allocSecret(*size);
    if (!platform::exportRsaFullPrivateBlob(*generated, blob.bytes())) fail("Software key export failed");
    auto protectedBlob = platform::protectData(blob.bytes(), keyEntropy(), keyDescription);
    if (!protectedBlob) failWithCode("Software vault key protection failed", protectedBlob.error());
    // Stored before key_ is set. If the write throws, no key counts as loaded, and nothing gets
    // wrapped under a key that would vanish with the process.
    vault::writeRecord(keyRecordKey(), *protectedBlob);
    key_ = std::move(generated.value());
}

std::vector<std::uint8_t> SoftwareBackend::wrap(std::span<const std::uint8_t> plaintext) {
    loadKey(true);
    // OAEP with SHA-256 takes 2 * 32 + 2 = 66 bytes of the 256-byte block, which leaves 190.
    if (plaintext.size() > maxShortPlaintext) fail("Software wrap payload too large");
    const auto size = platform::rsaOaepEncrypt(key_, plaintext, {});
    if (!size) fail("Software wrap size failed");
    std::vector<std::uint8_t> wrapped(*size);
    const auto written = platform::rsaOaepEncrypt(key_, plaintext, wrapped);
    if (!written) fail("Software wrap failed");
    wrapped.resize(*written);
    return wrapped;
}

std::size_t SoftwareBackend::unwrap(std::span<const std::uint8_t> wrapped, std::span<std::uint8_t> out) {
    loadKey(false);
    if (wrapped.size() != wrappedSize) fail("Invalid software ciphertext size");
    // A full block is more than any OAEP plaintext needs. Decrypting here first means that out
    // stays untouched on failure, and the destructor wipes the copy on every way out.
    Secret plain = allocSecret(wrappedSize);
    const auto length = platform::rsaOaepDecrypt(key_, wrapped, plain.bytes());
    if (!length) fail("Software unwrap failed");
    if (*length > out.size()) fail("Invalid software plaintext size");
    std::copy_n(plain.data(), *length, out.data());
    return *length;
}

}  // namespace torva::vault
