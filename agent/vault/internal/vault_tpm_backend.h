#pragma once
// Private to the vault: the device key as a non-exportable RSA-2048 key
// persisted in the TPM through the platform crypto provider.
#include <optional>

#include "agent/vault/vault_backend.h"
#include "platform/crypto/tpm.h"

namespace torva::vault {

class WindowsBackend final : public Backend {
public:
    WindowsBackend(std::u16string identity, std::string_view serviceAccount);

protected:
    std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> plaintext) override;
    std::size_t unwrap(std::span<const std::uint8_t> wrapped, std::span<std::uint8_t> out) override;

private:
    void openKey(bool allowCreate);
    std::string keyName() const;

    platform::TpmProvider provider_;
    std::optional<platform::TpmKey> key_;
};

}  // namespace torva::vault
