/*
 * Reads text files and lists folders for the diagnostic, reporting refusals as words in the result
 * instead of raising errors. Both functions test that the path is local before they look up the
 * entry itself. The work is bounded: a read by maxBytes, a listing by its cap and the run's
 * expiry.
 */
#include "app/diagnostic/base/file_reading.h"

#include <algorithm>

#include "app/diagnostic/base/section.h"
#include "app/diagnostic/base/windows_helpers.h"
#include "platform/base/utf16.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::diagnostic {

TextRead readTextFile(const Env& env, const File& file, std::int64_t maxBytes, bool fromEnd) {
    TextRead read;
    if (file.isEmpty()) {
        read.why = "not-supported";
        return read;
    }
    if (!platform::isLocalPath(env, file)) {
        read.why = "protected";
        return read;
    }
    const auto kind = ::platform::entryKind(file.path());
    if (kind == ::platform::EntryKind::missing) {
        // Absence is claimed only when the parent folder can be seen; otherwise the file may exist
        // out of reach, and the answer is "denied".
        read.why = file.parent().isFolder() ? "absent" : "denied";
        return read;
    }
    if (kind == ::platform::EntryKind::folder) {
        read.why = "absent";
        return read;
    }
    // Logs are read while their programs write them: share everything.
    auto opened = ::platform::openFile(file.path(), ::platform::accessRead, ::platform::shareAll,
                                       ::platform::Disposition::openExisting);
    if (!opened) {
        read.why = "denied";
        return read;
    }
    const auto info = opened->info();
    if (!info) {
        read.why = "denied";
        return read;
    }
    const auto size = static_cast<std::int64_t>(info->size);
    read.size = size;
    // With size 1000 and maxBytes 300 from the end, n is 300, tail is true and the read starts at
    // 700. With maxBytes 5000, n is 1000 and tail is false, so no line is dropped. A negative
    // maxBytes reads nothing.
    const std::int64_t n = std::max<std::int64_t>(0, std::min(maxBytes, size));
    const bool tail = fromEnd && n < size;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    std::size_t got = 0;
    const std::uint64_t offset = tail ? static_cast<std::uint64_t>(size - n) : 0;
    // One read may return fewer bytes than asked, so the loop goes on until the buffer is full. A
    // failure or a zero-length read ends it; the bytes already read are kept and why stays empty.
    while (got < bytes.size()) {
        const auto chunk =
            opened->readAt(offset + got, std::span<std::uint8_t>(bytes.data() + got, bytes.size() - got));
        if (!chunk || *chunk == 0) break;
        got += *chunk;
    }
    read.text.assign(reinterpret_cast<const char*>(bytes.data()), got);
    if (read.text.size() >= 2 && static_cast<unsigned char>(read.text[0]) == 0xFF &&
        static_cast<unsigned char>(read.text[1]) == 0xFE) {
        std::u16string units;
        units.reserve((read.text.size() - 2) / 2);
        // Starts after the two mark bytes and joins pairs low byte first: 0x41 0x00 becomes
        // 0x0041, "A". An odd last byte, as a cap can leave, is ignored.
        for (std::size_t i = 2; i + 1 < read.text.size(); i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(read.text[i]) |
                                                  (static_cast<unsigned char>(read.text[i + 1]) << 8)));
        read.text = ::platform::utf8Of(units);
    }
    if (tail) {
        // A tail without a newline is kept whole. One that happens to begin exactly at a line
        // start still loses that line.
        if (const std::size_t newline = read.text.find('\n'); newline != std::string::npos) read.text.erase(0, newline + 1);
    }
    return read;
}

std::vector<File> listFolder(const Env& env, const File& folder, int cap, std::string* verdict) {
    std::vector<File> files;
    if (!platform::isLocalPath(env, folder)) {
        if (verdict != nullptr) *verdict = "protected";
        return files;
    }
    if (!folder.isFolder()) {
        if (verdict != nullptr) *verdict = "absent";
        return files;
    }
    // A listing that fails returns no files and leaves the verdict unwritten, just like an empty
    // folder.
    const auto entries = ::platform::listFolder(folder.path(), "*");
    if (entries) {
        for (const auto& entry : *entries) {
            if (static_cast<int>(files.size()) >= cap) break;
            const File child = folder.child(entry.name);
            // Hidden entries are left out, as the folder shows itself.
            const auto info = ::platform::fileInfo(child.path());
            // An entry whose details cannot be read is kept.
            if (!info || !info->hidden) files.push_back(child);
            if (env.expired()) break;
        }
    }
    // Sorting comes after the cap, so a capped result holds the first entries the listing gave,
    // not the first by name.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) {
        return ::platform::asciiLower(a.path()) < ::platform::asciiLower(b.path());
    });
    return files;
}

}  // namespace torva::nexory::diagnostic
