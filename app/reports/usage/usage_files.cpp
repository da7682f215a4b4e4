/*
 * Reads and changes small files by path and reports through return values alone. An empty path is
 * settled before any platform call.
 */
#include "app/reports/usage/internal/usage_files.h"

#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory::usage {

// An empty result covers an empty file, a missing one, a folder, one over the limit and a failed
// read alike.
std::string readWhole(const std::string& path, std::uint64_t limit) {
    if (path.empty()) return {};
    const auto info = platform::fileInfo(path);
    if (!info || info->kind != platform::EntryKind::file || info->size > limit) return {};
    auto text = platform::readTextFile(path, limit);
    return text ? std::move(*text) : std::string();
}

bool entryPresent(const std::string& path) {
    return !path.empty() && platform::entryKind(path) != platform::EntryKind::missing;
}

bool createMarker(const std::string& path) {
    if (path.empty()) return false;
    if (entryPresent(path)) return true;
    platform::createFolders(platform::parentPath(path));
    platform::writeFileReplacing(path, "");
    // The write's own result is not used; looking again decides. A marker that already existed
    // returned earlier with its content untouched.
    return entryPresent(path);
}

bool deleteIfPresent(const std::string& path) {
    if (path.empty()) return true;
    if (entryPresent(path)) platform::deleteFile(path);
    return !entryPresent(path);
}

}  // namespace torva::nexory::usage
