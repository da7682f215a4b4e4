/*
 * Turns the package carried as a resource into a file on disk that has been checked and is still
 * held open. extractPayload runs its steps in a fixed order, stops at the first failure and
 * records in the PayloadFile what it has made; cleanup, which the destructor also runs, relies on
 * those records. The checks build on each other: the digest covers the bytes in memory, the
 * read-back the bytes on disk, and the signature check gets the handle that stays open.
 */
#include "installer/payload.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "common/signing/publisher_signature.h"
#include "platform/base/guids.h"
#include "platform/base/machine.h"
#include "platform/files/program_mode.h"
#include "platform/processes/program_resources.h"
#include "platform/base/win_path.h"

namespace torva::nexory::installer {
namespace {

namespace winerr = platform::winerr;

constexpr std::size_t readChunk = 65536;
// Counts the tries after the first one: at most four opens with three waits between them, 150 ms
// in all when sleepFor does the waiting.
constexpr int sharingRetries = 3;
constexpr std::chrono::milliseconds sharingRetryWait{50};

void sleepFor(std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }

// Opens the written file again for reading and starting, sharing read only;
// a sharing violation (a scanner looking at the new file) is tried again.
platform::Result<platform::File> openWritten(const std::string& file, const RetryWait& wait) {
    for (int attempt = 0;; ++attempt) {
        auto handle = platform::openFile(file, platform::accessRead | platform::accessExecute, platform::shareRead,
                                         platform::Disposition::openExisting);
        // The loop ends only here: on success, on an error other than a sharing violation, or with
        // the last violation once attempt is 3.
        if (handle || handle.error() != winerr::sharingViolation || attempt == sharingRetries) return handle;
        wait(sharingRetryWait);
    }
}

// The file on disk holds exactly the carried bytes.
bool sameBytes(platform::File& handle, platform::ResourceBytes package) {
    std::vector<std::uint8_t> chunk(readChunk);
    std::uint64_t offset = 0;
    // Compares package.size() bytes from the handle's current position and no more. A longer file
    // with the same start would pass, so extractPayload checks the size and seeks to 0 first.
    while (offset < package.size()) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(readChunk, package.size() - offset));
        auto got = handle.read(std::span<std::uint8_t>(chunk.data(), want));
        // A short read is a mismatch, not an end of file. A package of 100000 bytes needs exactly
        // 65536 and then 34464.
        if (!got || *got != want) return false;
        if (std::memcmp(chunk.data(), package.data() + offset, want) != 0) return false;
        offset += want;
    }
    return true;
}

}  // namespace

// The file goes before the folder, which must be empty to be removed, and each handle is closed
// before its entry is deleted. Both flags end up false whatever the deletions returned, so a
// second run, such as the destructor's, deletes nothing more.
void PayloadFile::cleanup() {
    fileHandle.close();
    if (fileCreated && platform::deleteFile(file) == winerr::success) fileCreated = false;
    folderHandle.close();
    if (folderCreated && platform::removeFolder(folder) == winerr::success) folderCreated = false;
    fileCreated = false;
    folderCreated = false;
}

std::string localAppDataPath() { return platform::currentLocalAppData(); }

bool isPlainEntry(const platform::File& handle, bool wantFolder) {
    const auto info = handle.info();
    if (!info) return false;
    return wantFolder ? info->kind == platform::EntryKind::folder : info->kind == platform::EntryKind::file;
}

bool digestMatches(const unsigned char* digest, std::size_t digestSize, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    // Keeps the indexes below in range: a 32-byte digest needs exactly 64 characters. The high
    // half of each byte comes first, so 0x3A matches "3a" but not "3A".
    if (text.size() != 2 * digestSize) return false;
    for (std::size_t i = 0; i < digestSize; ++i)
        if (text[2 * i] != hex[digest[i] >> 4] || text[2 * i + 1] != hex[digest[i] & 0x0F]) return false;
    return true;
}

bool extractPayload(PayloadFile& payload) { return extractPayload(payload, sleepFor); }

// Expects a fresh PayloadFile: both paths are overwritten, so a used one would lose the entries
// its flags stand for.
bool extractPayload(PayloadFile& payload, const RetryWait& wait) {
    // 1-3: the carried package and its hash.
    const auto package = platform::findResource(platform::resourceRcData, packageResource);
    const auto expected = platform::findResource(platform::resourceRcData, packageHashResource);
    if (!package || package->empty() || !expected || expected->size() != 64) return false;
    unsigned char digest[crypto_hash_sha256_BYTES];
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0 || crypto_hash_sha256(digest, package->data(), package->size()) != 0) return false;
    const std::string_view expectedText(reinterpret_cast<const char*>(expected->data()), expected->size());
    if (!digestMatches(digest, sizeof digest, expectedText)) return false;

    // 4-6: a new folder of our own, held open while it is used.
    const std::string base = localAppDataPath();
    if (base.empty()) return false;
    const auto guid = platform::createGuid();
    if (!guid) return false;
    payload.folder = platform::joinPath(base, std::string(extractionPrefix) + platform::guidText(*guid));
    payload.file = platform::joinPath(payload.folder, extractedFileName);
    // Private to the user from the start: nobody else can add or swap
    // anything beside the package before it runs elevated.
    if (platform::createPrivateFolder(payload.folder) != winerr::success) return false;
    // Set as soon as the folder exists, so that every later return leaves it to cleanup.
    payload.folderCreated = true;
    // Sharing leaves out deletion, so the folder can't be renamed or removed while this handle is
    // open.
    auto folder = platform::openFolder(payload.folder, platform::accessRead, platform::shareRead | platform::shareWrite);
    if (!folder || !isPlainEntry(*folder, true)) return false;
    payload.folderHandle = std::move(*folder);

    // 7: written in one go, never over anything that is there.
    {
        // The block ends this handle's life before the re-open; as it shares nothing, openWritten
        // would otherwise meet a sharing violation.
        auto out = platform::openFile(payload.file, platform::accessWrite, platform::shareNone,
                                      platform::Disposition::createNew);
        if (!out) return false;
        // Set only after createNew has succeeded, so cleanup never deletes a file that was already
        // there.
        payload.fileCreated = true;
        if (out->write(*package) != winerr::success) return false;
        if (platform::allowProgramStart(*out) != winerr::success) return false;
        if (out->flush() != winerr::success) return false;
    }

    // 8-12: read back through the handle that stays open, byte for byte.
    auto in = openWritten(payload.file, wait);
    if (!in) return false;
    if (!isPlainEntry(*in, false)) return false;
    payload.fileHandle = std::move(*in);
    const auto info = payload.fileHandle.info();
    if (!info || info->size != package->size()) return false;
    if (payload.fileHandle.seek(0) != winerr::success || !sameBytes(payload.fileHandle, *package)) return false;
    // The comparison leaves the position at the end of the file; rewind before the handle is
    // passed on.
    if (payload.fileHandle.seek(0) != winerr::success) return false;

    // 13: the maker's signature, on that very handle.
    return verifyPublisherSignature(payload.file, &payload.fileHandle, true, pinnedSigners) == signedByMaker;
}

}  // namespace torva::nexory::installer
