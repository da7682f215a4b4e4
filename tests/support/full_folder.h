#pragma once
// A folder of a test machine on a full disk: a tiny file system (tmpfs, the
// tests run as root) mounted over it with the folder's owner, mode and
// access lists, then filled, so that every new file fails with "disk full".
// Unmounted on destruction; what the folder held stays under the mount.
#include <filesystem>

namespace testing_support {

class FullFolder {
public:
    // `filesStillMade`: a new file is still made and its first write fails,
    // as on a disk whose space, not its file table, ran out.
    explicit FullFolder(const std::filesystem::path& hostFolder, bool filesStillMade = false);
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;
    // False when the file system could not be mounted (not root, no tmpfs).
    bool mounted() const { return mounted_; }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
};

}  // namespace testing_support
