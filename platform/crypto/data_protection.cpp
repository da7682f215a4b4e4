/*
 * Encrypts data for the current account and opens it again, under a key that is never stored. Both
 * directions call `protectionKey`, which finds the account's master key file, makes it on first
 * use, and hashes the machine identifier with it. `protectData` and `unprotectData` then build the
 * same associated data from description and entropy, so a difference in either makes opening fail.
 * Key files are handled through folder descriptors, not full paths, so what was checked is what
 * gets used. libsodium must be initialised before any hashing or random bytes; `protectionKey`
 * sees to that.
 */
#include "platform/crypto/data_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/base/machine.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/security/security_standin.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::array<std::uint8_t, 4> blobMagic{'N', 'X', 'D', 'P'};
constexpr std::size_t masterKeySize = 32;
constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t maxDescription = 0xFFFF;

// A key on the stack that wipes itself.
struct KeyBytes {
    std::array<std::uint8_t, 32> bytes{};
    ~KeyBytes() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Owns one descriptor and closes it on every way out of a function. Do not copy it, or the same
// descriptor would be closed twice.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

bool readExactly(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // An end of file before `size` bytes counts as failure, so a caller never goes on with a
        // partly filled buffer.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool writeExactly(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        // A write may take fewer bytes than asked, so the loop goes on from where the last one
        // stopped.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The master key's folder, "<roaming application data>\Microsoft\Protect"
// of the account, opened from its drive without following a link; the
// missing folders are made (private). Only the account and
// the machine's administrator may create anything in an account's profile,
// so nobody else can take the key's name there.
int openKeyFolder(std::string_view accountName, WinCode& failure) {
    // This code stands when the account's folder has no host path or its drive cannot be opened;
    // later steps replace it with a more exact one. On success the caller owns the returned
    // descriptor.
    failure = winerr::pathNotFound;
    const std::string folder = roamingAppDataFolder(accountName) + "\\Microsoft\\Protect";
    const auto parsed = parseWinPath(folder);
    const auto drive = parsed.path ? toHostPath(std::string(1, parsed.path->drive) + ":\\") : std::nullopt;
    const auto host = toHostPath(folder);
    if (!drive || !host) return -1;
    int current = ::open(drive->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const auto& part : host->lexically_relative(*drive)) {
        // Catches both a drive that did not open and a part that failed in the round before;
        // `current` is then -1 and is returned as such.
        if (current < 0) break;
        if (part.empty() || part == ".") continue;
        if (::mkdirat(current, part.c_str(), 0700) != 0 && errno != EEXIST) {
            failure = lastWinCode();
            ::close(current);
            return -1;
        }
        const int next = ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A link or a plain file in place of a folder shows up as one of these two errors. The
        // code is taken before the close below, which could change errno.
        if (next < 0) failure = errno == ELOOP || errno == ENOTDIR ? winerr::cantAccessFile : lastWinCode();
        ::close(current);
        current = next;
    }
    return current;
}

// Makes the account's master key (random, or the given bytes) when it has
// none. A racing maker may win; the key linked first stands, so no blob
// ever loses its key.
WinCode createMasterKey(int folder, const std::string& name, uid_t owner, const KeyBytes* bytes) {
    const std::string temp = name + ".tmp" + std::to_string(::getpid());
    Fd out{::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return lastWinCode();
    KeyBytes key;
    if (bytes != nullptr)
        key.bytes = bytes->bytes;
    else
        randombytes_buf(key.bytes.data(), key.bytes.size());
    WinCode result = winerr::success;
    // When root acts for an account, the file must be handed over, since `readMasterKey` refuses a
    // key whose owner is not the account's user.
    if (::geteuid() == 0 && ::fchown(out.fd, owner, static_cast<gid_t>(-1)) != 0) result = lastWinCode();
    // The bytes are written and flushed before the file gets its real name, so the name never
    // stands for a half-written key, even after a crash.
    if (result == winerr::success && (!writeExactly(out.fd, key.bytes.data(), key.bytes.size()) || ::fsync(out.fd) != 0))
        result = lastWinCode();
    // Unlike a rename, a link never replaces an existing name. EEXIST means another maker was
    // first, which counts as success: the caller then reads the key that stands.
    if (result == winerr::success && ::linkat(folder, temp.c_str(), folder, name.c_str(), 0) != 0 && errno != EEXIST)
        result = lastWinCode();
    ::unlinkat(folder, temp.c_str(), 0);
    return result;
}

WinCode readMasterKey(int folder, const std::string& name, uid_t owner, KeyBytes& key) {
    Fd in{::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (in.fd < 0) return errno == ELOOP ? winerr::cantAccessFile : lastWinCode();
    struct stat st {};
    // The open descriptor is examined rather than the name, so the checks hold for the very file
    // that is read.
    if (::fstat(in.fd, &st) != 0) return lastWinCode();
    // A key that is not the account's own plain file is not trusted.
    if (!S_ISREG(st.st_mode) || st.st_uid != owner || (st.st_mode & 077) != 0) return winerr::accessDenied;
    if (st.st_size != static_cast<off_t>(masterKeySize) || !readExactly(in.fd, key.bytes.data(), masterKeySize))
        return winerr::invalidData;
    return winerr::success;
}

std::string keyFileName(std::string_view accountName) {
    // Account names compare ignoring case and may hold "\": the file is named by a hash.
    const std::string folded = asciiLower(accountName);
    // 16 bytes become 32 hex digits, so each key file name has 36 characters with its ending,
    // whatever the account is called.
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(folded.data()), folded.size(), nullptr,
                       0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return std::string(hex) + ".key";
}

// The key an earlier machine kept in the shared "dpapi" folder, when it is
// still the account's own: its blobs stay readable.
bool legacyMasterKey(std::string_view accountName, uid_t owner, KeyBytes& key) {
    const fs::path folder = facilityFolder("dpapi");
    if (folder.empty()) return false;
    Fd fd{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    // The old file must pass the same owner, mode and size checks. One that does not counts as
    // absent, and a random key is made instead.
    return fd.fd >= 0 && readMasterKey(fd.fd, keyFileName(accountName), owner, key) == winerr::success;
}

// The current account's protection key on this machine.
WinCode protectionKey(KeyBytes& key) {
    // A repeated call returns 1, which is fine; only a negative value is a failure.
    if (sodium_init() < 0) return winerr::generalFailure;
    const std::string machineId = machineIdentifier();
    if (machineId.empty()) return winerr::notReady;
    const std::string account = currentAccountName();
    const uid_t owner = hostUserOfAccount(account);
    const std::string name = keyFileName(account);
    WinCode opened = winerr::success;
    Fd folder{openKeyFolder(account, opened)};
    if (folder.fd < 0) return opened;
    KeyBytes master;
    WinCode code = readMasterKey(folder.fd, name, owner, master);
    // Only a missing file leads to a new key. A damaged or refused one is reported instead,
    // because replacing it would make every blob under it unreadable.
    if (code == winerr::fileNotFound) {
        KeyBytes earlier;
        code = createMasterKey(folder.fd, name, owner, legacyMasterKey(account, owner, earlier) ? &earlier : nullptr);
        // Read back rather than reusing the bytes just made, as a racing maker's key may be the
        // one in place.
        if (code == winerr::success) code = readMasterKey(folder.fd, name, owner, master);
    }
    if (code != winerr::success) return code;
    // Each byte of this text enters the derived key, so changing it would leave all existing blobs
    // unopenable.
    const std::string context = "nexory-data-protection-v1\n" + machineId;
    crypto_generichash(key.bytes.data(), key.bytes.size(), reinterpret_cast<const unsigned char*>(context.data()),
                       context.size(), master.bytes.data(), master.bytes.size());
    return winerr::success;
}

// The length comes first, low byte then high: 300 bytes give 2C 01. It fixes where the description
// ends, so "ab" with entropy "c" differs from "a" with "bc". Descriptions must fit 16 bits, which
// `protectData` checks.
std::vector<std::uint8_t> associatedData(std::string_view description, std::span<const std::uint8_t> entropy) {
    std::vector<std::uint8_t> ad(blobMagic.begin(), blobMagic.end());
    ad.push_back(static_cast<std::uint8_t>(description.size() & 0xFF));
    ad.push_back(static_cast<std::uint8_t>(description.size() >> 8));
    ad.insert(ad.end(), description.begin(), description.end());
    ad.insert(ad.end(), entropy.begin(), entropy.end());
    return ad;
}

}  // namespace

fs::path dataProtectionKeyFile(std::string_view accountName) {
    // libsodium is needed because the file name is a hash. Only the path is worked out here;
    // nothing is created.
    if (machineRoot().empty() || sodium_init() < 0) return {};
    const auto folder = toHostPath(roamingAppDataFolder(accountName) + "\\Microsoft\\Protect");
    return folder ? *folder / keyFileName(accountName) : fs::path();
}

Result<std::vector<std::uint8_t>> protectData(std::span<const std::uint8_t> data, std::span<const std::uint8_t> entropy,
                                              std::string_view description) {
    if (description.size() > maxDescription) return Result<std::vector<std::uint8_t>>::failure(winerr::invalidParameter);
    KeyBytes key;
    if (const WinCode code = protectionKey(key); code != winerr::success)
        return Result<std::vector<std::uint8_t>>::failure(code);
    const std::vector<std::uint8_t> ad = associatedData(description, entropy);
    // The blob's header is the associated data without the entropy.
    const std::size_t header = blobMagic.size() + 2 + description.size();
    std::vector<std::uint8_t> blob(ad.begin(), ad.begin() + static_cast<std::ptrdiff_t>(header));
    // For a 5-byte description and 10 bytes of data: 11 + 24 + 10 + 16 = 61. The size must be
    // final before `nonce` is taken, since resizing can move the buffer.
    blob.resize(header + nonceSize + data.size() + tagSize);
    std::uint8_t* nonce = blob.data() + header;
    // The account's key is the same for each blob, so every blob needs its own nonce; 24 random
    // bytes make a repeat negligible.
    randombytes_buf(nonce, nonceSize);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + nonceSize, &written, data.data(), data.size(), ad.data(),
                                               ad.size(), nullptr, nonce, key.bytes.data());
    return blob;
}

Result<UnprotectedData> unprotectData(std::span<const std::uint8_t> blob, std::span<const std::uint8_t> entropy) {
    using R = Result<UnprotectedData>;
    constexpr std::size_t fixed = blobMagic.size() + 2;
    if (blob.size() < fixed + nonceSize + tagSize || !std::equal(blobMagic.begin(), blobMagic.end(), blob.begin()))
        return R::failure(winerr::invalidData);
    const std::size_t descriptionSize = blob[4] | (static_cast<std::size_t>(blob[5]) << 8);
    // The length field comes from the blob itself, so the size is checked again with it before any
    // pointer is moved past the description.
    if (blob.size() < fixed + descriptionSize + nonceSize + tagSize) return R::failure(winerr::invalidData);
    KeyBytes key;
    // This may create a master key even when opening: with the old key file gone, a new one is
    // made and the blob then fails as invalidData.
    if (const WinCode code = protectionKey(key); code != winerr::success) return R::failure(code);
    UnprotectedData out;
    out.description.assign(reinterpret_cast<const char*>(blob.data() + fixed), descriptionSize);
    const std::vector<std::uint8_t> ad = associatedData(out.description, entropy);
    const std::uint8_t* nonce = blob.data() + fixed + descriptionSize;
    // The ciphertext length includes the tag. In the 61-byte example it is 61 - 6 - 5 - 24 = 26,
    // leaving 10 bytes of data; the check above keeps it from falling below the tag's 16.
    const std::size_t cipherSize = blob.size() - fixed - descriptionSize - nonceSize;
    out.data.resize(cipherSize - tagSize);
    unsigned long long plainSize = 0;
    // The tag covers the ciphertext, header and entropy, so the description read earlier is handed
    // out only once this succeeds.
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data.data(), &plainSize, nullptr, nonce + nonceSize, cipherSize,
                                                   ad.data(), ad.size(), nonce, key.bytes.data()) != 0) {
        sodium_memzero(out.data.data(), out.data.size());
        return R::failure(winerr::invalidData);
    }
    return out;
}

}  // namespace platform
