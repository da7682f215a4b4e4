#pragma once
// The sealing vault: a device key that never leaves this computer (a TPM key
// when the machine has a TPM, otherwise a software RSA key kept protected in
// the record store), sealed payloads and the identity's records.
//
// Sealed forms: up to 190 bytes, 256 bytes of RSA-OAEP (SHA-256); 191 to
// 65536 bytes, 296 + n bytes: the RSA-wrapped 32-byte content key, a 24-byte
// nonce, then XChaCha20-Poly1305 of the plaintext with the wrapped key as
// associated data. Every operation throws Error.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torva::vault {

inline constexpr std::string_view releaseIdentity = "store.torva.nexory.agent";
inline constexpr std::string_view localTestIdentity = "store.torva.nexory.localtest.agent";
inline constexpr std::string_view releaseServiceAccount = "NT SERVICE\\TorvaNexoryAgent";
inline constexpr std::string_view localTestServiceAccount = "NT SERVICE\\TorvaNexoryTestAgent";

inline constexpr std::size_t maxShortPlaintext = 190;
inline constexpr std::size_t wrappedSize = 256;
inline constexpr std::size_t longFormOverhead = 296;
inline constexpr std::size_t maxSealedPlaintext = 65536;

class Backend {
public:
    virtual ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    virtual std::vector<std::uint8_t> seal(std::span<const std::uint8_t> plaintext);
    // Writes the plaintext into `out` and returns its length.
    virtual std::size_t unseal(std::span<const std::uint8_t> sealed, std::span<std::uint8_t> out);
    // Records of this identity: key identity + ".vault.v1/" + name.
    virtual std::vector<std::uint8_t> readRecord(std::string_view name);
    virtual void writeRecord(std::string_view name, std::span<const std::uint8_t> bytes);
    virtual void removeRecord(std::string_view name);

protected:
    explicit Backend(std::u16string identity) : identity_(std::move(identity)) {}
    // RSA-OAEP of at most 190 bytes under the device key (made when missing).
    virtual std::vector<std::uint8_t> wrap(std::span<const std::uint8_t> plaintext) = 0;
    // RSA-OAEP decryption of exactly 256 bytes into `out`; returns the length.
    virtual std::size_t unwrap(std::span<const std::uint8_t> wrapped, std::span<std::uint8_t> out) = 0;

    const std::u16string identity_;
};

// The vault of one of the two build identities; throws Error.
std::unique_ptr<Backend> openAgentVault(std::string_view identity);

}  // namespace torva::vault
