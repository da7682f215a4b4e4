/*
 * Wraps and unwraps with a persisted RSA key that is reached through a handle from the Windows
 * platform crypto provider. The constructor accepts the provider only if it reports hardware. The
 * key is opened on first use, or created when wrapping finds none, and is kept in key_ once its
 * properties have been checked. Those properties travel as four little-endian bytes.
 */
#include "agent/vault/internal/vault_tpm_backend.h"

#include <algorithm>

#include "agent/vault/internal/vault_account.h"
#include "agent/vault/vault_error.h"
#include "agent/vault/vault_secret.h"

namespace torva::vault {
namespace {

// Lowest byte first: 2048 is 0x800 and becomes 00 08 00 00.
std::vector<std::uint8_t> dword(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

template <typename Holder>
std::uint32_t dwordProperty(const Holder& holder, std::string_view name) {
    const auto value = holder.property(name);
    if (!value) failWithCode("TPM property read failed", value.error());
    // Must come before the indexing below, which reads exactly four bytes.
    if (value->size() != 4) fail("Invalid TPM property size");
    const auto& b = *value;
    // The bytes are widened to 32 unsigned bits before shifting, since a top byte of 0x80 or more
    // would overflow a signed int. 00 08 00 00 gives 8 << 8 = 2048.
    return b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

}  // namespace

WindowsBackend::WindowsBackend(std::u16string identity, std::string_view serviceAccount)
    : Backend(std::move(identity)) {
    requireServiceAccount(serviceAccount);
    auto provider = platform::openKeyStorageProvider(platform::platformCryptoProvider);
    if (!provider) failWithCode("Windows TPM provider unavailable", provider.error());
    if ((dwordProperty(*provider, platform::propertyImplType) & platform::implHardwareFlag) == 0)
        fail("Hardware TPM provider required; software fallback refused");
    provider_ = std::move(provider.value());
}

std::string WindowsBackend::keyName() const {
    std::string name;
    for (const char16_t c : identity_) name.push_back(static_cast<char>(c));
    // This name is the only way back to the key: with another suffix openKey would miss the
    // existing key, and what was sealed under it could not be opened.
    return name + ".vault.device.v1";
}

void WindowsBackend::openKey(bool allowCreate) {
    if (key_) return;
    auto opened = provider_.openKey(keyName());
    if (!opened) {
        // Only these two codes mean that no key exists. Any other error is reported even when
        // creation is allowed, so a key that merely cannot be opened now is not taken for a
        // missing one.
        const bool missing = opened.error() == platform::nte::badKeyset || opened.error() == platform::nte::notFound;
        if (!missing || !allowCreate) failWithCode("TPM device key unavailable", opened.error());
        auto made = provider_.createPersistedKey("RSA", keyName());
        if (!made) failWithCode("TPM key creation failed", made.error());
        // Length, export policy and usage have to be set before finalize, which completes the key
        // and makes it usable. A failure in between throws before that step.
        if (const auto code = made->setProperty(platform::propertyLength, dword(2048)); code != 0)
            failWithCode("TPM key size failed", code);
        if (const auto code = made->setProperty(platform::propertyExportPolicy, dword(0)); code != 0)
            failWithCode("TPM export policy failed", code);
        if (const auto code = made->setProperty(platform::propertyKeyUsage, dword(platform::allowDecryptFlag)); code != 0)
            failWithCode("TPM key usage failed", code);
        if (const auto code = made->finalize(); code != 0) failWithCode("TPM key finalization failed", code);
        // The new key joins the path of an opened one, so it passes the same checks below.
        opened = std::move(made);
    }
    // A key someone else made under our name must be as ours would be.
    if (dwordProperty(*opened, platform::propertyExportPolicy) != 0 ||
        dwordProperty(*opened, platform::propertyLength) != 2048)
        fail("Exportable or incompatible TPM key refused");
    // Kept only after the checks, so a refused key is examined again on the next call.
    key_ = std::move(opened.value());
}

std::vector<std::uint8_t> WindowsBackend::wrap(std::span<const std::uint8_t> plaintext) {
    openKey(true);
    if (plaintext.size() > maxShortPlaintext) fail("TPM wrap payload too large");
    // The empty output asks for the size only; the second call encrypts, and the result is cut to
    // what was written.
    const auto size = key_->encrypt(plaintext, {});
    if (!size) failWithCode("TPM wrap size failed", size.error());
    std::vector<std::uint8_t> wrapped(*size);
    const auto written = key_->encrypt(plaintext, wrapped);
    if (!written) failWithCode("TPM wrap failed", written.error());
    wrapped.resize(*written);
    return wrapped;
}

std::size_t WindowsBackend::unwrap(std::span<const std::uint8_t> wrapped, std::span<std::uint8_t> out) {
    // Never creates: a fresh key could not decrypt existing data.
    openKey(false);
    if (wrapped.size() != wrappedSize) fail("Invalid TPM ciphertext size");
    Secret plain = allocSecret(wrappedSize);
    const auto length = key_->decrypt(wrapped, plain.bytes());
    if (!length) failWithCode("TPM unwrap failed", length.error());
    // Tested before copying, so a short out receives nothing; plain is wiped when it goes out of
    // scope.
    if (*length > out.size()) fail("Invalid TPM plaintext size");
    std::copy_n(plain.data(), *length, out.data());
    return *length;
}

}  // namespace torva::vault
