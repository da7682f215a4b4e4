/*
 * Keeps each record as one protected file in a folder under the account's local application data.
 * Reading, writing and removal all go through recordPath, which prepares and protects the folder
 * on every call, so even a read that finds nothing creates it. A record's key is used twice,
 * hashed for the file name and whole in the entropy, which ties the contents to the name. Failures
 * throw Error, but a missing file reads as empty and counts as removed.
 */
#include "agent/vault/internal/vault_records.h"

#include <sodium.h>

#include "agent/vault/vault_error.h"
#include "agent/vault/vault_secret.h"
#include "common/base/sha256_hex.h"
#include "platform/base/utf16.h"
#include "platform/crypto/data_protection.h"
#include "platform/files/files.h"
#include "platform/base/machine.h"
#include "platform/base/win_path.h"
#include "platform/security/access_lists.h"

namespace torva::vault {
namespace {

namespace winerr = platform::winerr;

// Build constant: changing it makes every stored record unreadable.
constexpr std::string_view recordEntropyPrefix = "TorvaNexoryVaultRecordEntropy1";
// Stops an edit that changes the length at compile time; a different text of 30 characters still
// passes.
static_assert(recordEntropyPrefix.size() == 30);
constexpr std::string_view recordDescription = "TORVA Nexory vault record";

// The 30 prefix bytes come first, then the key as UTF-16LE: a key of 10 characters gives 30 + 20 =
// 50 bytes. A file copied to another record's name therefore meets the wrong entropy.
std::vector<std::uint8_t> recordEntropy(std::u16string_view key) {
    std::vector<std::uint8_t> entropy(recordEntropyPrefix.begin(), recordEntropyPrefix.end());
    const auto keyBytes = platform::utf16LeBytes(key);
    entropy.insert(entropy.end(), keyBytes.begin(), keyBytes.end());
    return entropy;
}

bool isMissing(platform::WinCode code) { return code == winerr::fileNotFound || code == winerr::pathNotFound; }

// Creates the folder with default security unless it exists, then requires
// a folder that is no link or mount point.
void ensurePlainFolder(const std::string& path) {
    if (platform::entryKind(path) == platform::EntryKind::missing) {
        const platform::WinCode code = platform::createFolder(path);
        // Another process may create the folder between the look and this call, so alreadyExists
        // is no failure.
        if (code != winerr::success && code != winerr::alreadyExists) failWithCode("Vault folder creation failed", code);
    }
    // Looks again after creation, because what stands there now may be a file or link that this
    // call did not make.
    if (platform::entryKind(path) != platform::EntryKind::folder) fail("Vault folder is not a plain directory");
}

}  // namespace

std::u16string widen(std::string_view text) {
    std::u16string wide;
    wide.reserve(text.size());
    // Each byte becomes one unit from 0 to 255. Without the unsigned char step a negative char
    // would be sign-extended: 0xE9 would become 0xFFE9 instead of 0x00E9.
    for (const char c : text) wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return wide;
}

std::string recordFolder() {
    const std::string account = platform::currentAccountName();
    const std::string local = platform::localAppDataFolder(account);
    if (const platform::WinCode code = platform::createFolders(local); code != winerr::success)
        failWithCode("Vault folder unavailable", code);
    const std::string torva = platform::joinPath(local, "TORVA");
    // The levels are checked from the outside in, so a link at an upper level is refused before
    // anything is made below it.
    ensurePlainFolder(torva);
    const std::string nexory = platform::joinPath(torva, "Nexory");
    ensurePlainFolder(nexory);
    const std::string vault = platform::joinPath(nexory, "Vault");
    if (account.empty()) failWithCode("Vault process identity unavailable", winerr::noneMapped);
    ensurePlainFolder(vault);
    // Set again on every use, so a loosened folder is put right.
    const platform::WinCode code = platform::protectFolderForAccount(vault, account);
    if (code == winerr::cantAccessFile || code == winerr::directory) fail("Vault folder is not a plain directory");
    if (code != winerr::success) failWithCode("Vault folder protection failed", code);
    return vault;
}

std::string recordPath(std::u16string_view key) {
    requireCrypto();
    const auto bytes = platform::utf16LeBytes(key);
    // The name is 64 hex digits, so characters such as the "/" in a key never reach the path.
    return recordFolder() + "\\" + nexory::sha256Hex(bytes) + ".rec";
}

std::vector<std::uint8_t> readRecord(std::u16string_view key) {
    const std::string path = recordPath(key);
    auto file = platform::openFile(path, platform::accessRead, platform::shareRead, platform::Disposition::openExisting);
    if (!file) {
        // Empty means "no record" to callers; the software backend relies on it to decide whether
        // to make a key.
        if (isMissing(file.error())) return {};
        failWithCode("Vault record read failed", file.error());
    }
    const auto info = file->info();
    // A file of zero bytes is an error, not a missing record. When the size was read but is out of
    // range, the message ends in "(Windows 0)".
    if (!info || info->size < 1 || info->size > maxRecordFile)
        failWithCode("Vault record size invalid", info ? winerr::success : info.error());
    auto blob = file->readAll(maxRecordFile);
    if (!blob) failWithCode("Vault record read failed", blob.error());
    // A count that differs from the reported size means the file changed meanwhile or was read
    // short.
    if (blob->size() != info->size) failWithCode("Vault record read failed", winerr::handleEof);
    file->close();

    auto opened = platform::unprotectData(*blob, recordEntropy(key));
    if (!opened) failWithCode("Vault record unprotection failed", opened.error());
    std::vector<std::uint8_t> data(opened->data.begin(), opened->data.end());
    // Wiped before the size check, so the refusal below leaves no plaintext in this buffer either.
    sodium_memzero(opened->data.data(), opened->data.size());
    if (data.size() > maxRecordData) {
        sodium_memzero(data.data(), data.size());
        fail("Vault record too large");
    }
    return data;
}

void writeRecord(std::u16string_view key, std::span<const std::uint8_t> data) {
    // The same limit as in readRecord, tested before the folder is touched.
    if (data.size() > maxRecordData) fail("Vault record too large");
    const std::string path = recordPath(key);
    auto blob = platform::protectData(data, recordEntropy(key), recordDescription);
    if (!blob) failWithCode("Vault record protection failed", blob.error());
    const std::string_view bytes(reinterpret_cast<const char*>(blob->data()), blob->size());
    if (const platform::WinCode code = platform::writeFileReplacing(path, bytes, ".tmp"); code != winerr::success)
        failWithCode("Vault record write failed", code);
}

void removeRecord(std::u16string_view key) {
    const platform::WinCode code = platform::deleteFile(recordPath(key));
    // Removing a record that is already gone succeeds, so a removal can be repeated.
    if (code != winerr::success && !isMissing(code)) failWithCode("Vault record removal failed", code);
}

}  // namespace torva::vault
