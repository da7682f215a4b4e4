#pragma once
// Files worked on through the handle that was checked: the held file,
// exclusive writes, whole-file reads under a limit, and removal of paths and
// trees that never follows a link.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

namespace torva::nexory::updates {

inline constexpr std::size_t fileChunkBytes = 1048576;
inline constexpr int removeTreeMaxDepth = 64;

class HeldFile {
public:
    // An existing file, read and delete access, sharing read and delete.
    bool open(const std::string& path);
    // Creates or truncates, writes everything in 1 MiB chunks and flushes;
    // the handle stays open either way so a failed file can be removed.
    bool create(const std::string& path, const std::vector<std::uint8_t>& bytes);
    bool renameTo(const std::string& newPath, bool replace);
    // Deletes through the handle, or by path when there is none.
    void remove();

    bool isOpen() const { return file_.isOpen(); }
    const std::string& path() const { return path_; }
    platform::File& file() { return file_; }

private:
    platform::File file_;
    std::string path_;
};

// Writes with no sharing; on failure the file is removed. A seam only tests
// use: the updater writes what another process trusts under an exclusive
// temporary name and moves it into place instead.
bool writeFileExclusive(const std::string& path, const std::vector<std::uint8_t>& bytes);
// 1 to `limit` bytes, else nothing.
std::optional<std::vector<std::uint8_t>> readWholeFile(const std::string& path, std::uint64_t limit);
// Removes a file, a link (itself) or a folder tree; failures ignored.
void removePath(const std::string& path);
// Removes root\parts[0]\...\parts[n-1], holding every folder above it and
// refusing any link on the way; true when it is gone or never was.
bool removeTreeSafely(const std::string& root, const std::vector<std::string>& parts);
// Removes the item and everything below it; when `expectedFinalPath` is
// given the item must still be there. True when it is gone or never was.
bool removeTree(const std::string& path, int depth, const std::optional<std::string>& expectedFinalPath);

// The error of the last failing operation of this file on this thread.
platform::WinCode lastHeldFileError();

}  // namespace torva::nexory::updates
