#pragma once
// Internal to the file layer: reaching a Windows-form path's entry on the
// host without ever passing through a link. Each folder is opened from the
// one above it with O_NOFOLLOW, names matched ignoring ASCII case.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "platform/base/result.h"

namespace platform::detail {

// An owned host descriptor.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// Where an entry lives: its parent folder, held open, and its host name.
struct Located {
    UniqueFd parent;
    std::string name;      // the existing spelling when the entry exists, else as given
    std::string winPath;   // Windows form with the existing spellings
    char drive = 'C';
    bool driveRoot = false;  // "X:\": parent is the drives folder, name the letter
};

// Opens every folder above the path's last name without following links.
// invalidName for a bad path text, pathNotFound for a missing drive or
// folder (or a file where a folder should be), cantAccessFile for a link or
// mount point on the way.
Result<Located> locate(std::string_view winPath);

// The name in `folder` that equals `name` ignoring case (the exact spelling first).
std::optional<std::string> findName(int folder, std::string_view name);

// The entry itself (lstat-like); nullopt when missing.
std::optional<struct ::stat> statEntry(int folder, const std::string& name);

// What a host entry plays. Symbolic links whose text ends in "/." are mount points.
EntryKind kindOf(const struct ::stat& st, int folder, const std::string& name);
bool isMountPointText(std::string_view linkText);

// FILETIMEs and the rest of FileInfo from a descriptor or an entry.
FileInfo infoFromFd(int fd);
FileInfo infoOfEntry(int folder, const std::string& name);

// The Windows path a descriptor names now, through the host's view of it.
// fileNotFound when the name it was opened by is gone.
Result<std::string> pathOfFd(int fd);

// The drive folder of a letter, opened; invalid when the drive is missing.
UniqueFd openDriveFolder(char drive);

// The hidden attribute is a host extended attribute of the file; a host
// file system without user attributes keeps no file hidden.
void setHiddenAttribute(int fd);

// The read-only attribute is the owner's write permission bit.
inline bool isReadOnlyMode(mode_t mode) noexcept { return (mode & S_IWUSR) == 0; }

// Builds File values for the layer's own operations.
struct FileAccess {
    static File make(int fd, unsigned access, std::string path);
    static unsigned access(const File& f) noexcept { return f.access_; }
    static void setPath(File& f, std::string path) { f.path_ = std::move(path); }
    static void setDeleteOnClose(File& f) { f.deleteOnClose_ = true; }
};

}  // namespace platform::detail

namespace platform::detail {

// Opens the entry `name` of the open folder `parent` -- a plain file, or a
// plain folder when `folder` -- never a link, and records its share mode
// (`writersOnly`: only writers' marks refuse it, as flagWritersMarksOnly).
Result<File> openEntry(int parent, const std::string& name, std::string winPath, unsigned access, unsigned share,
                       Disposition disposition, bool folder, bool writersOnly = false);

// A running process was started from this plain file (the host keeps a
// running program's file from being opened for writing). Windows keeps such
// a file from being deleted or replaced while it runs; it may be renamed.
bool runsAsProgram(int parent, const std::string& name);

// Unlinks the entry a descriptor holds, after checking that its path still
// names it. Success when its name is gone already; accessDenied when the
// path names another entry, or (with honourReadOnly) a read-only file.
WinCode removeHeldEntry(int fd, bool honourReadOnly);

}  // namespace platform::detail
