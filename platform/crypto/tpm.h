#pragma once
// The TPM of the stand-in machine: TPM Base Services' device query and the
// "Microsoft Platform Crypto Provider" key storage provider (NCrypt) with
// persisted RSA keys in the current account's key store.
//
// A new machine has no TPM: the device query answers TBS_E_TPM_NOT_FOUND.
// installStandInTpm puts one in (folder "tpm/" of the machine root, for
// tests): its keys are files of "tpm/keys/<account>/", each holding the
// key's properties and its private part, which this layer never exports.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/cng_keys.h"
#include "platform/base/result.h"

namespace platform {

namespace tbs {
inline constexpr WinCode tpmNotFound = 0x8028400Fu;  // TBS_E_TPM_NOT_FOUND
}
namespace nte {
inline constexpr WinCode badData = 0x80090005u;
inline constexpr WinCode badKeyState = 0x8009000Bu;
inline constexpr WinCode exists = 0x8009000Fu;
inline constexpr WinCode perm = 0x80090010u;
inline constexpr WinCode notFound = 0x80090011u;
inline constexpr WinCode badKeyset = 0x80090016u;
inline constexpr WinCode invalidHandle = 0x80090026u;
inline constexpr WinCode invalidParameter = 0x80090027u;
inline constexpr WinCode bufferTooSmall = 0x80090028u;
inline constexpr WinCode notSupported = 0x80090029u;
inline constexpr WinCode deviceNotReady = 0x80090030u;
}  // namespace nte

inline constexpr std::string_view platformCryptoProvider = "Microsoft Platform Crypto Provider";
// Property names and flag values as NCrypt names them; values are 4-byte
// little-endian numbers.
inline constexpr std::string_view propertyImplType = "Impl Type";
inline constexpr std::string_view propertyLength = "Length";
inline constexpr std::string_view propertyExportPolicy = "Export Policy";
inline constexpr std::string_view propertyKeyUsage = "Key Usage";
inline constexpr std::uint32_t implHardwareFlag = 1;
inline constexpr std::uint32_t implSoftwareFlag = 2;
inline constexpr std::uint32_t allowExportFlag = 1;
inline constexpr std::uint32_t allowPlaintextExportFlag = 2;
inline constexpr std::uint32_t allowDecryptFlag = 1;

// TBS_DEVICE_INFO: 16 bytes.
struct TpmDeviceInfo {
    std::uint32_t structVersion = 1;
    std::uint32_t tpmVersion = 2;  // TPM 2.0
    std::uint32_t tpmInterfaceType = 1;
    std::uint32_t tpmImpRevision = 0;
};
static_assert(sizeof(TpmDeviceInfo) == 16);

// Tbsi_GetDeviceInfo.
Result<TpmDeviceInfo> tpmDeviceInfo();

// A persisted key of the provider: made by createPersistedKey (then
// properties may be set until finalize) or opened by name.
class TpmKey {
public:
    TpmKey() = default;
    TpmKey(TpmKey&&) noexcept = default;
    TpmKey& operator=(TpmKey&&) noexcept = default;

    Result<std::vector<std::uint8_t>> property(std::string_view name) const;
    WinCode setProperty(std::string_view name, std::span<const std::uint8_t> value);
    // Generates the key and persists it (NCryptFinalizeKey, silent).
    WinCode finalize();
    // RSA-OAEP with SHA-256 and an empty label; with an empty `out` the
    // size needed is returned. Decryption needs the "decrypt" key usage.
    Result<std::size_t> encrypt(std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) const;
    Result<std::size_t> decrypt(std::span<const std::uint8_t> ciphertext, std::span<std::uint8_t> out) const;

private:
    friend class TpmProvider;
    std::string name_;
    std::string account_;
    std::uint32_t length_ = 2048;
    std::uint32_t exportPolicy_ = 0;
    std::uint32_t keyUsage_ = 0x00FFFFFFu;
    bool finalized_ = false;
    RsaKey key_;
};

class TpmProvider {
public:
    Result<std::vector<std::uint8_t>> property(std::string_view name) const;
    // NCryptOpenKey, silent: nte::badKeyset when no key has that name.
    Result<TpmKey> openKey(std::string_view keyName) const;
    // NCryptCreatePersistedKey: nte::exists when one has the name already.
    Result<TpmKey> createPersistedKey(std::string_view algorithm, std::string_view keyName) const;

private:
    friend Result<TpmProvider> openKeyStorageProvider(std::string_view);
    std::uint32_t implType_ = 0;
};

// NCryptOpenStorageProvider. Only the platform crypto provider is known; it
// fails with nte::deviceNotReady on a machine without a TPM.
Result<TpmProvider> openKeyStorageProvider(std::string_view providerName);

// Test machines only: gives this machine a TPM. A software-only one
// (hardware false) reports implSoftwareFlag as its "Impl Type".
// A seam only tests use (machine set-up).
WinCode installStandInTpm(bool hardware = true);

}  // namespace platform
