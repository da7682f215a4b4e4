#pragma once
// Data protection (DPAPI, current-user scope) of the stand-in machine.
//
// Each account has a master key in its own profile
// ("<roaming application data>\Microsoft\Protect\<hash>.key", 32 random
// bytes, mode 0600, owned by the account's host user), made on first use. The protection key is derived from that master key and the
// machine identifier, so a blob opens only for the same account on the same
// machine. Blobs are XChaCha20-Poly1305 with the description and the optional
// entropy bound as associated data: "NXDP" magic, u16 description length,
// the description, a 24-byte nonce, then the ciphertext and its tag.
//
// - **Accounts to host users**: `hostUserOfAccount` is the one place that says
//   which host user plays an account (owner of its folders and of its master
//   key). Until the machine has an account table it is the process's own user.
// - **DPAPI, current-user scope** (`protectData`, `unprotectData`): each
//   account has a master key `<hash of the lower-cased account>.key` in
//   `Microsoft\Protect` of its roaming application data (32 random bytes,
//   mode 0600, owned by the account's host user; made on first use, linked
//   into place so a racing maker never replaces one). The folders are
//   reached from the drive without following a link and made private (0700)
//   when missing; only the account and the machine's administrator may
//   create anything in an account's profile (a service's is made private by
//   the service manager), so no other account can take the key's name first.
//   A key that an earlier machine kept in the shared `dpapi/` folder is
//   taken over when it is still the account's own. A key file that is not
//   the account's own 0600 plain file is refused (accessDenied). The
//   protection key is a BLAKE2b (libsodium generichash) of the machine
//   identifier keyed by the master key. A blob is
//   `"NXDP"`, u16 description length, the description, a 24-byte nonce and the
//   XChaCha20-Poly1305 ciphertext with its tag; the associated data is the
//   header and the optional entropy. Another account, another machine root,
//   other entropy or any changed byte gives invalidData (13).
// - **CNG software RSA** (`RsaKey`, OpenSSL libcrypto behind the layer):
//   `generateRsaKey`, `exportRsaFullPrivateBlob` / `importRsaFullPrivateBlob`
//   in the BCRYPT_RSAFULLPRIVATE_BLOB layout ("RSA3" header, then e, n, p, q,
//   dp, dq, qinv, d big-endian; an import must be one consistent key pair),
//   `rsaOaepEncrypt` / `rsaOaepDecrypt` (OAEP, SHA-256 for hash and MGF1,
//   empty label). An empty output span asks for the size. Failures are
//   NTSTATUS values (`platform::ntstatus`).
// - **TPM**: a new machine has none: `tpmDeviceInfo` answers
//   `tbs::tpmNotFound` (TBS_E_TPM_NOT_FOUND) and `openKeyStorageProvider`
//   `nte::deviceNotReady`. Tests call `installStandInTpm(hardware)` to give the
//   machine one (`tpm/device.txt` holds its "Impl Type": 1 hardware, 2
//   software). The "Microsoft Platform Crypto Provider" then opens, persisted
//   keys of the current account's store live in `tpm/keys/<account hash>/`
//   (0600 files: length, export policy, key usage, private blob), and
//   `TpmKey` offers NCrypt's steps: `createPersistedKey` (nte::exists when the
//   name is taken), `setProperty` ("Length" 1024/2048, "Export Policy", "Key
//   Usage", 4-byte values, only before `finalize`), `property`, OAEP-SHA256
//   `encrypt` / `decrypt` (decrypt needs the decrypt usage, else nte::perm).
//   `openKey` of a missing name gives nte::badKeyset. The layer never exports
//   a TPM key's private part.
// - **Folder access lists** (`protectFolderForAccount`): the protected list
//   "D:P(A;OICI;FA;;;<account>)(A;OICI;FA;;;SY)" in owner-and-mode form:
//   owner the account's host user (the current user when not root), mode
//   0700. The folder is reached from its drive name by name with O_NOFOLLOW;
//   a link or mount point on the way gives cantAccessFile (1920), a file in
//   place of a folder gives directory (267).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

// Protects data for the current account (CryptProtectData, no user interface).
Result<std::vector<std::uint8_t>> protectData(std::span<const std::uint8_t> data,
                                              std::span<const std::uint8_t> entropy,
                                              std::string_view description);

struct UnprotectedData {
    std::vector<std::uint8_t> data;  // the caller wipes it when done
    std::string description;
};

// Opens a blob made by protectData for the current account. Another account,
// another machine, other entropy or any changed byte gives winerr::invalidData.
Result<UnprotectedData> unprotectData(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy);

// Host file of an account's master key (the one place that maps accounts to
// key files).
// A seam only tests use: where an account's key file lies.
std::filesystem::path dataProtectionKeyFile(std::string_view accountName);

}  // namespace platform
