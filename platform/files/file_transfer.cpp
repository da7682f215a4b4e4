// Whole-file reads and writes: read under a size limit, write under a
// temporary name then move into place, append.
#include <fcntl.h>

#include "platform/files/files.h"

namespace platform {

Result<std::vector<std::uint8_t>> readFile(std::string_view path, std::uint64_t maxBytes) {
    auto file = openFile(path, accessRead, shareAll, Disposition::openExisting);
    if (!file) return Result<std::vector<std::uint8_t>>::failure(file.error());
    return file->readAll(maxBytes);
}

Result<std::string> readTextFile(std::string_view path, std::uint64_t maxBytes) {
    auto bytes = readFile(path, maxBytes);
    if (!bytes) return Result<std::string>::failure(bytes.error());
    return std::string(bytes->begin(), bytes->end());
}

WinCode writeFileReplacing(std::string_view path, std::string_view bytes, std::string_view tempSuffix, Sync sync) {
    if (tempSuffix.empty()) return winerr::invalidParameter;
    const std::string temp = std::string(path) + std::string(tempSuffix);
    auto file = openFile(temp, accessWrite | accessDelete, shareNone, Disposition::createAlways);
    if (!file) return file.error();
    WinCode code = file->write(bytes);
    if (code == winerr::success && sync == Sync::toDisk) code = file->flush();
    // Renamed through the handle that wrote it, so nobody can swap the file in between.
    if (code == winerr::success) code = file->renameTo(path, true);
    if (code != winerr::success) file->deleteHeld();
    return code;
}

Result<File> openForAppend(std::string_view path, unsigned share) {
    auto file = openFile(path, accessWrite, share, Disposition::openAlways);
    if (!file) return file;
    // O_APPEND: writers in several processes never overwrite each other's lines.
    const int flags = ::fcntl(file->hostDescriptor(), F_GETFL);
    if (flags < 0 || ::fcntl(file->hostDescriptor(), F_SETFL, flags | O_APPEND) != 0)
        return Result<File>::failure(lastWinCode());
    return file;
}

WinCode appendToFile(std::string_view path, std::string_view bytes) {
    auto file = openForAppend(path, shareRead | shareWrite);
    if (!file) return file.error();
    return file->write(bytes);
}

}  // namespace platform
