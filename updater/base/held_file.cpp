#include "updater/base/held_file.h"

#include <algorithm>

#include "updater/base/folder_protection.h"
#include "updater/base/updater_paths.h"

namespace torva::nexory::updates {

namespace {

thread_local platform::WinCode lastError = platform::winerr::success;

bool fail(platform::WinCode code) {
    lastError = code;
    return false;
}

bool writeChunks(platform::File& file, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += fileChunkBytes) {
        const std::size_t n = std::min(fileChunkBytes, bytes.size() - at);
        if (const auto code = file.write(std::span(bytes.data() + at, n)); code != platform::winerr::success)
            return fail(code);
    }
    if (const auto code = file.flush(); code != platform::winerr::success) return fail(code);
    return true;
}

bool isGone(platform::WinCode code) {
    return code == platform::winerr::fileNotFound || code == platform::winerr::pathNotFound;
}

}  // namespace

platform::WinCode lastHeldFileError() { return lastError; }

bool HeldFile::open(const std::string& path) {
    auto opened = platform::openFile(path, platform::accessRead | platform::accessDelete,
                                     platform::shareRead | platform::shareDelete, platform::Disposition::openExisting);
    if (!opened) return fail(opened.error());
    file_ = std::move(*opened);
    path_ = path;
    return true;
}

bool HeldFile::create(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    auto opened = platform::openFile(path, platform::accessRead | platform::accessWrite | platform::accessDelete,
                                     platform::shareRead, platform::Disposition::createAlways);
    if (!opened) return fail(opened.error());
    file_ = std::move(*opened);
    path_ = path;
    return writeChunks(file_, bytes);
}

bool HeldFile::renameTo(const std::string& newPath, bool replace) {
    if (!file_.isOpen()) return fail(platform::winerr::invalidHandle);
    if (const auto code = file_.renameTo(newPath, replace); code != platform::winerr::success) return fail(code);
    path_ = newPath;
    return true;
}

void HeldFile::remove() {
    if (file_.isOpen() && file_.deleteHeld() == platform::winerr::success) {
        file_.close();
        return;
    }
    file_.close();
    if (!path_.empty()) platform::deleteFile(path_);
}

bool writeFileExclusive(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    auto opened = platform::openFile(path, platform::accessWrite, platform::shareNone, platform::Disposition::createAlways);
    if (!opened) return fail(opened.error());
    if (!writeChunks(*opened, bytes)) {
        opened->close();
        platform::deleteFile(path);
        return false;
    }
    return true;
}

std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::uint64_t limit) {
    auto opened = platform::openFile(path, platform::accessRead, platform::shareAll, platform::Disposition::openExisting);
    if (!opened) {
        fail(opened.error());
        return std::nullopt;
    }
    const auto info = opened->info();
    if (!info || info->size == 0 || info->size > limit) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info->size));
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t n = std::min(fileChunkBytes, bytes.size() - at);
        const auto got = opened->read(std::span(bytes.data() + at, n));
        if (!got || *got == 0) return std::nullopt;
        at += *got;
    }
    return bytes;
}

void removePath(const std::string& path) {
    const auto kind = platform::entryKind(path);
    switch (kind) {
    case platform::EntryKind::missing:
        return;
    case platform::EntryKind::folder:
        if (auto entries = platform::listFolder(path))
            for (const auto& entry : *entries) removePath(joinPath(path, entry.name));
        platform::setReadOnly(path, false);
        platform::removeFolder(path);
        return;
    case platform::EntryKind::mountPoint:
        platform::removeFolder(path);
        return;
    default:
        if (kind == platform::EntryKind::file) platform::setReadOnly(path, false);
        platform::deleteFile(path);
        return;
    }
}

bool removeTree(const std::string& path, int depth, const std::optional<std::string>& expected) {
    if (depth > removeTreeMaxDepth) return fail(platform::winerr::filenameTooLong);
    const auto kind = platform::entryKind(path);
    if (kind == platform::EntryKind::missing) {
        // A path through a link reads as missing: tell it from a true absence.
        const auto info = platform::fileInfo(path);
        return info || isGone(info.error()) ? true : fail(info.error());
    }
    if (kind == platform::EntryKind::folder) {
        auto folder = platform::openFolder(path, platform::accessRead | platform::accessDelete, platform::shareRead);
        if (!folder) return isGone(folder.error()) ? true : fail(folder.error());
        const std::string final = finalPathOf(*folder);
        if (expected && (final.empty() || !equalsIgnoringCase(final, *expected)))
            return fail(platform::winerr::accessDenied);
        auto entries = platform::listFolder(final.empty() ? path : final);
        if (!entries) return fail(entries.error());
        bool all = true;
        for (const auto& entry : *entries)
            if (!removeTree(joinPath(path, entry.name), depth + 1, joinPath(final, entry.name))) all = false;
        if (!all) return false;
        platform::setReadOnly(path, false);
        if (const auto code = folder->deleteHeld(); code != platform::winerr::success) return fail(code);
        return true;
    }
    if (kind == platform::EntryKind::file) {
        auto file = platform::openFile(path, platform::accessRead | platform::accessDelete, platform::shareRead,
                                       platform::Disposition::openExisting);
        if (!file) return isGone(file.error()) ? true : fail(file.error());
        const std::string final = finalPathOf(*file);
        if (expected && (final.empty() || !equalsIgnoringCase(final, *expected)))
            return fail(platform::winerr::accessDenied);
        if (file->info() && file->info()->readOnly) platform::setReadOnly(path, false);
        if (const auto code = file->deleteHeld(); code != platform::winerr::success) return fail(code);
        return true;
    }
    // Links and mount points go as themselves.
    const auto code = kind == platform::EntryKind::mountPoint ? platform::removeFolder(path) : platform::deleteFile(path);
    return code == platform::winerr::success || isGone(code) ? true : fail(code);
}

bool removeTreeSafely(const std::string& root, const std::vector<std::string>& parts) {
    std::vector<platform::File> held;
    std::string item = root;
    std::string final;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) item = joinPath(item, parts[i - 1]);
        auto folder = platform::openFolder(item, platform::accessRead, platform::shareRead);
        if (!folder) return isGone(folder.error()) ? true : fail(folder.error());
        const std::string here = finalPathOf(*folder);
        if (here.empty() || (i > 0 && !equalsIgnoringCase(here, joinPath(final, parts[i - 1]))))
            return fail(platform::winerr::accessDenied);
        final = here;
        held.push_back(std::move(*folder));
    }
    if (parts.empty()) return removeTree(root, 0, std::nullopt);
    return removeTree(joinPath(item, parts.back()), 0, joinPath(final, parts.back()));
}

}  // namespace torva::nexory::updates
