#pragma once
// Private to the vault: the device key as a software RSA-2048 key whose full
// private blob is kept data-protected in the record store.
#include "agent/vault/vault_backend.h"
#include "platform/crypto/cng_keys.h"

namespace torva::vault {

class SoftwareBackend final : public Backend {
public:
    SoftwareBackend(std::u16string identity, std::string_view serviceAccount);

protected:
    std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> plaintext) override;
    std::size_t unwrap(std::span<const std::uint8_t> wrapped, std::span<std::uint8_t> out) override;

private:
    void loadKey(bool allowCreate);
    void createKey();
    std::u16string keyRecordKey() const { return identity_ + u".vault.soft.device.v1"; }

    platform::RsaKey key_;
};

}  // namespace torva::vault
