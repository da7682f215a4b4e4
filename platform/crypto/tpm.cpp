/*
 * Keeps RSA keys as files below the machine root, where the file device.txt marks a TPM as
 * present. openKeyStorageProvider hands out a provider only when that file is there. The provider
 * either loads a finished key from disk or starts a new one that lives only in memory. A new key
 * takes property changes until finalize generates the key pair, stores it through persist and
 * marks it finalized. encrypt and decrypt refuse a key without that mark.
 */
#include "platform/crypto/tpm.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/base/little_endian.h"
#include "platform/base/machine_standin.h"
#include "platform/base/win_path.h"
#include "platform/security/security_standin.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

constexpr std::uint8_t keyFileMagic[4] = {'N', 'X', 'T', 'K'};
// Bytes 0-3 hold the magic, 4-7 the length, 8-11 the export policy, 12-15 the key usage, and the
// private blob follows from 16. finalize writes this layout and openKey reads it, so the two must
// change together.
constexpr std::size_t keyFileHeader = 16;
constexpr std::size_t maxKeyFile = 16384;

fs::path tpmFolder() {
    const fs::path root = machineRoot();
    return root.empty() ? fs::path() : root / "tpm";
}

bool tpmPresent() {
    const fs::path folder = tpmFolder();
    std::error_code ec;
    // Without the empty check a machine with no root would look for device.txt in the working
    // directory.
    return !folder.empty() && fs::is_regular_file(folder / "device.txt", ec);
}

// Turns a name of any length and with any characters, slashes included, into a file name of 32 hex
// digits (16 hash bytes).
std::string hexHash(std::string_view text) {
    unsigned char hash[16];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

// Key names and account names compare ignoring case, as NCrypt's do.
fs::path keyFile(std::string_view account, std::string_view keyName) {
    return tpmFolder() / "keys" / hexHash(asciiLower(account)) / (hexHash(asciiLower(keyName)) + ".key");
}

Result<std::vector<std::uint8_t>> dword(std::uint32_t v) {
    std::vector<std::uint8_t> bytes;
    putLe32(bytes, v);
    return bytes;
}

// Writes the key file under a temporary name and links it into place, so a
// key never replaces another of the same name.
WinCode persist(const fs::path& file, const std::vector<std::uint8_t>& bytes, uid_t owner) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    ::chmod(file.parent_path().c_str(), 0700);
    // The temporary file sits in the key's own folder because a hard link cannot cross file
    // systems. O_EXCL and O_NOFOLLOW make the open fail when the name is already taken, even by a
    // symbolic link.
    const fs::path temp = file.string() + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return lastWinCode();
    WinCode code = winerr::success;
    // Only when running as root is the file handed to the account's host user; with mode 0600 a
    // file left to root would be closed to that user. The group stays as it is.
    if (::geteuid() == 0 && ::fchown(fd, owner, static_cast<gid_t>(-1)) != 0) code = lastWinCode();
    std::size_t done = 0;
    // A write may take fewer bytes than asked, so each round continues at `done`; one interrupted
    // by a signal is simply repeated.
    while (code == winerr::success && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) code = lastWinCode();
        else done += static_cast<std::size_t>(n);
    }
    // Flushed before the link, so the final name never appears ahead of the contents.
    if (code == winerr::success && ::fsync(fd) != 0) code = lastWinCode();
    ::close(fd);
    // A rename would silently overwrite; link fails with EEXIST instead, which settles a race
    // between two processes making the same key.
    if (code == winerr::success && ::link(temp.c_str(), file.c_str()) != 0)
        code = errno == EEXIST ? nte::exists : lastWinCode();
    ::unlink(temp.c_str());
    return code;
}

Result<std::vector<std::uint8_t>> readKeyFile(const fs::path& file) {
    using R = Result<std::vector<std::uint8_t>>;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A missing file means there is no such key; any other failure to open is reported as a
    // refusal.
    if (fd < 0) return R::failure(errno == ENOENT ? nte::badKeyset : nte::perm);
    // The spare byte tells a full file from an oversized one: 16384 bytes leave one free and are
    // accepted, while a longer file fills all 16385 and is rejected below.
    std::vector<std::uint8_t> bytes(maxKeyFile + 1);
    std::size_t done = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        if (done == bytes.size()) break;
    }
    ::close(fd);
    bytes.resize(done);
    // The size tests come first, so the magic is compared only when at least 16 bytes are there.
    if (done > maxKeyFile || done < keyFileHeader || !std::equal(keyFileMagic, keyFileMagic + 4, bytes.begin())) {
        // Even a rejected file may hold private key material, so its bytes are wiped.
        sodium_memzero(bytes.data(), bytes.size());
        return R::failure(nte::badData);
    }
    return bytes;
}

}  // namespace

Result<TpmDeviceInfo> tpmDeviceInfo() {
    if (!tpmPresent()) return Result<TpmDeviceInfo>::failure(tbs::tpmNotFound);
    return TpmDeviceInfo{};
}

WinCode installStandInTpm(bool hardware) {
    const fs::path folder = tpmFolder();
    if (folder.empty()) return winerr::pathNotFound;
    std::error_code ec;
    fs::create_directories(folder / "keys", ec);
    if (ec) return winCodeFromErrno(ec.value());
    // Written aside and renamed at the end, so tpmPresent never finds a half-written device.txt.
    // The inner scope closes the stream before the rename.
    const fs::path temp = folder / "device.txt.tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << "implType=" << (hardware ? implHardwareFlag : implSoftwareFlag) << "\n";
        // A failed open shows up here as well, because the stream stays in its failed state.
        if (!out.flush()) return winerr::writeFault;
    }
    fs::rename(temp, folder / "device.txt", ec);
    return ec ? winCodeFromErrno(ec.value()) : winerr::success;
}

Result<TpmProvider> openKeyStorageProvider(std::string_view providerName) {
    if (!equalsIgnoreCase(providerName, platformCryptoProvider)) return Result<TpmProvider>::failure(nte::notSupported);
    // sodium_init returns 1 when it has already run, so only a negative result counts as failure
    // and opening the provider repeatedly works.
    if (!tpmPresent() || sodium_init() < 0) return Result<TpmProvider>::failure(nte::deviceNotReady);
    std::ifstream in(tpmFolder() / "device.txt");
    std::string line;
    TpmProvider provider;
    while (std::getline(in, line))
        if (line.rfind("implType=", 0) == 0) provider.implType_ = static_cast<std::uint32_t>(std::stoul(line.substr(9)));
    return provider;
}

Result<std::vector<std::uint8_t>> TpmProvider::property(std::string_view name) const {
    if (name == propertyImplType) return dword(implType_);
    return Result<std::vector<std::uint8_t>>::failure(nte::notSupported);
}

Result<TpmKey> TpmProvider::openKey(std::string_view keyName) const {
    using R = Result<TpmKey>;
    auto bytes = readKeyFile(keyFile(currentAccountName(), keyName));
    if (!bytes) return R::failure(bytes.error());
    TpmKey key;
    key.name_ = std::string(keyName);
    key.account_ = currentAccountName();
    key.length_ = readLe32(bytes->data() + 4);
    key.exportPolicy_ = readLe32(bytes->data() + 8);
    key.keyUsage_ = readLe32(bytes->data() + 12);
    auto imported = importRsaFullPrivateBlob(std::span(*bytes).subspan(keyFileHeader));
    // Wiped before the import result is looked at, so the private blob does not linger on failure
    // either.
    sodium_memzero(bytes->data(), bytes->size());
    if (!imported) return R::failure(nte::badData);
    key.key_ = std::move(imported.value());
    key.finalized_ = true;
    return key;
}

Result<TpmKey> TpmProvider::createPersistedKey(std::string_view algorithm, std::string_view keyName) const {
    using R = Result<TpmKey>;
    if (algorithm != "RSA") return R::failure(nte::notSupported);
    if (keyName.empty()) return R::failure(nte::invalidParameter);
    std::error_code ec;
    // An early answer only, as nothing is reserved on disk here. If the name is taken before
    // finalize, persist still reports nte::exists.
    if (fs::exists(keyFile(currentAccountName(), keyName), ec)) return R::failure(nte::exists);
    TpmKey key;
    key.name_ = std::string(keyName);
    key.account_ = currentAccountName();
    return key;
}

Result<std::vector<std::uint8_t>> TpmKey::property(std::string_view name) const {
    if (name == propertyLength) return dword(length_);
    if (name == propertyExportPolicy) return dword(exportPolicy_);
    if (name == propertyKeyUsage) return dword(keyUsage_);
    return Result<std::vector<std::uint8_t>>::failure(nte::notSupported);
}

WinCode TpmKey::setProperty(std::string_view name, std::span<const std::uint8_t> value) {
    // An empty name marks a default-constructed key, one that came from neither openKey nor
    // createPersistedKey.
    if (name_.empty()) return nte::invalidHandle;
    if (finalized_) return nte::badKeyState;  // a made key keeps its properties
    if (value.size() != 4) return nte::invalidParameter;
    const std::uint32_t v = readLe32(value.data());
    if (name == propertyLength) {
        if (v != 1024 && v != 2048) return nte::notSupported;  // what a TPM 2.0 offers
        length_ = v;
    } else if (name == propertyExportPolicy) {
        exportPolicy_ = v;
    } else if (name == propertyKeyUsage) {
        keyUsage_ = v;
    } else {
        return nte::notSupported;
    }
    return winerr::success;
}

WinCode TpmKey::finalize() {
    if (name_.empty()) return nte::invalidHandle;
    if (finalized_) return nte::badKeyState;
    auto generated = generateRsaKey(length_);
    if (!generated) return nte::deviceNotReady;
    // The first export, with an empty span, only asks for the size; the second writes the blob
    // straight behind the header.
    auto size = exportRsaFullPrivateBlob(*generated, {});
    if (!size) return nte::badData;
    std::vector<std::uint8_t> bytes(keyFileMagic, keyFileMagic + 4);
    putLe32(bytes, length_);
    putLe32(bytes, exportPolicy_);
    putLe32(bytes, keyUsage_);
    // The buffer reaches its full size before the private part goes in, so no later growth can
    // leave an unwiped copy behind.
    bytes.resize(keyFileHeader + *size);
    const auto written = exportRsaFullPrivateBlob(*generated, std::span(bytes).subspan(keyFileHeader));
    WinCode code = written ? persist(keyFile(account_, name_), bytes, hostUserOfAccount(account_)) : nte::badData;
    sodium_memzero(bytes.data(), bytes.size());
    // On failure the key stays unfinalized with its properties intact, so finalize may be called
    // again; it then generates a fresh key pair.
    if (code != winerr::success) return code;
    key_ = std::move(generated.value());
    finalized_ = true;
    return winerr::success;
}

Result<std::size_t> TpmKey::encrypt(std::span<const std::uint8_t> plaintext, std::span<std::uint8_t> out) const {
    if (!finalized_) return Result<std::size_t>::failure(nte::badKeyState);
    auto result = rsaOaepEncrypt(key_, plaintext, out);
    if (!result) return Result<std::size_t>::failure(result.error() == ntstatus::bufferTooSmall ? nte::bufferTooSmall
                                                                                             : nte::invalidParameter);
    return result;
}

Result<std::size_t> TpmKey::decrypt(std::span<const std::uint8_t> ciphertext, std::span<std::uint8_t> out) const {
    if (!finalized_) return Result<std::size_t>::failure(nte::badKeyState);
    // The default usage 0x00FFFFFF has this bit set, so a key can decrypt unless its usage was
    // changed: a usage of 2 gives 2 & 1 = 0 and nte::perm.
    if ((keyUsage_ & allowDecryptFlag) == 0) return Result<std::size_t>::failure(nte::perm);
    auto result = rsaOaepDecrypt(key_, ciphertext, out);
    if (!result) return Result<std::size_t>::failure(nte::badData);
    return result;
}

}  // namespace platform
