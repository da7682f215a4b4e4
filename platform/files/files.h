#pragma once
// File operations of the stand-in machine, on Windows-form paths.
//
// Share modes: POSIX has none, so every open of this layer records its access
// and its share mode with open-file-description locks on the file. An open,
// move or delete that the recorded opens do not share fails with
// winerr::sharingViolation (32) -- as a DAW holding a plug-in open makes
// Windows fail -- and a locked byte range gives winerr::lockViolation (33).
//
// All file operations take Windows-form paths and answer Win32 numbers
// (`Result<T>` / `WinCode`). Sources: `host_walk.cpp` (reaching entries),
// `share_locks.cpp` (share modes, byte-range locks), `file_open.cpp`,
// `file_handle.cpp` (the `File` handle), `file_info.cpp` (kinds, times,
// read-only, free space), `file_transfer.cpp` (whole-file read, write-replacing,
// append), `file_moves.cpp`, `file_removal.cpp`, `folders.cpp` (create, list),
// `file_links.cpp`.
//
// - **Never through a link.** Every operation walks from the drive folder down,
//   opening each folder from the one above with `O_NOFOLLOW` and matching names
//   ignoring ASCII case (the exact spelling first). A link or mount point among
//   the folders of a path gives `cantAccessFile` (1920); so does opening a link
//   as a file. Deleting, removing or moving a link acts on the link itself.
//   `entryKind` of a path that runs through a link is `missing`.
// - **Crossing a folder needs only its search right.** The folders on the way
//   are opened `O_PATH`, for lookups only, as Windows needs only the traverse
//   right to pass a folder: an account may make files in a folder it can cross
//   and write but not list (the grants folder, mode 01730 with the agent's
//   group). A name that is not spelled exactly is then matched only where the
//   folder may be listed; elsewhere it is taken as given.
// - **Links and mount points.** A symbolic link is a host symbolic link to the
//   target's host path. A mount point (junction) is a host symbolic link whose
//   text is the target folder's host path followed by `/.` — the host resolves
//   it the same way (so tests can see that the layer does not follow it), and
//   the trailing `/.` is what makes `entryKind` answer `mountPoint`.
// - **Share modes.** Every open with some access records it with
//   open-file-description locks (`F_OFD_SETLK`) in marker regions of 2^40
//   bytes each, from 2^62 on, far past any data:
//
//   | region | held while the open ... |
//   |---|---|
//   | 0 / 1 / 2 | has read / write / delete access |
//   | 3 / 4 / 5 | does not share read / write / delete |
//
//   An open whose host descriptor may write the file (its account may) marks
//   with an exclusive lock on one byte of each region, drawn at random; a
//   descriptor that may only read marks with a shared lock on the region's
//   first byte. A new open probes with `F_OFD_GETLK`: it fails with
//   `sharingViolation` (32) when it asks for an access that another open's
//   "not shared" mark covers, or denies a share whose "access" mark another
//   open holds — Windows' rule. With `flagWritersMarksOnly` an open counts
//   only the exclusive marks: a mark set through a descriptor that could not
//   write the file (any reader's, which the host lets take shared locks
//   only) does not hold it back. The services open so what users hand them
//   or what every user runs, so that a user who may only read a file cannot
//   deny it to them.
//   An open takes its own marks first and probes again afterwards, so
//   of two racing opens that exclude each other at most one wins (when both
//   see each other, both step back and try again after a random pause of
//   under a millisecond, up to five times). No lock outside the file itself
//   is taken, so no account can hold up another's opens of a file it cannot
//   open itself. Opens with no access (attributes only)
//   neither check nor record. The locks live as long as the open file
//   description: across threads and processes, released on close (descriptors
//   are close-on-exec). Deletes, moves and renames open the source with delete
//   access, and a target they replace too, so a file held without delete
//   sharing (a DAW holding a plug-in) cannot be deleted, moved or replaced, by
//   this process or any other using the layer. Truncation (`createAlways`)
//   happens only after the check has passed.
// - **What a new file inherits.** A file an open creates has host mode 0666
//   less the umask, except in a folder that is sticky and writable by all
//   (the "pending" preset, whose only entries a file inherits are its
//   creator's, the administrators' and LocalSystem's): there it is 0600 from
//   its creation, so no other user can open it, even at once.
// - **Byte-range locks.** `File::lockRange` takes OFD locks on the data range;
//   another open reading an exclusively locked range, writing any locked range,
//   or locking over it gets `lockViolation` (33). Host descriptors of files are
//   read-write whenever the host allows (so exclusive locks work from a reading
//   handle); `File` itself refuses operations beyond the access it was opened
//   with.
// - **Held handles.** `File::finalPath` follows renames (the host's view of the
//   descriptor). `File::deleteHeld` and `File::renameTo` re-walk that path and
//   act only when it still names the held file; when the held file's name is
//   gone already (moved over, deleted) `deleteHeld` touches nothing and
//   succeeds. `hardLinkCount` is the host link count.
// - **Volumes.** Every drive letter is its own volume. A move between letters
//   copies to a temporary name beside the target (1 MiB chunks), keeps the
//   permissions and last write time, flushes, renames it into place and then
//   removes the source through the handle that read it; a folder does not move
//   between volumes (`notSameDevice`, 17), nor does a rename through a handle.
//   `freeSpace` is the host's free space (to the caller) of the file system
//   holding the drive folder.
// - **Times.** FILETIME = 100 ns ticks since 1601-01-01 UTC;
//   `fileTimeFromUnix` clamps earlier times to 0. Creation time is the host's
//   birth time where it has one, else the change time.
// - **Delete on close, hidden.** `flagDeleteOnClose` makes the handle delete
//   its file when it closes (through the held handle, as `deleteHeld`; a
//   process that dies leaves the file, where Windows would still delete it).
//   The hidden attribute is the host extended attribute `user.nexory.hidden`
//   of the file; on a host file system without user attributes files are
//   never hidden.
// - **Read-only attribute.** The owner's write permission bit. The layer
//   enforces it itself (so it holds for root too): opening a read-only file
//   for writing or truncation, deleting it, or replacing it gives
//   `accessDenied` (5); renaming or moving it is allowed; `removeTree` clears it
//   before removing. Set on a folder it only marks the folder, as on Windows
//   (for a non-root host user it also stops new entries).
// - **Other rules.** `writeFileReplacing` writes `path + suffix` without
//   sharing, flushes it and renames it over `path` through its own handle, and
//   removes it on failure. `appendToFile` opens sharing read and write and
//   appends with `O_APPEND`; `openForAppend` gives such a handle to keep.
//   `removeTree` removes what it can and answers the
//   first failure; a missing path is success; entries deeper than `maxDepth`
//   (the tree itself is depth 0) stay and give `filenameTooLong` (206).
//   `listFolder` sorts names ignoring case, treats `*.*` as every name, and
//   never lists `.` and `..`. `readFile` refuses a file above the limit with
//   `fileTooLarge` (223).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/result.h"

namespace platform {

namespace detail {
struct FileAccess;
}

// Requested access of an open. accessExecute (FILE_EXECUTE) lets the handle
// start the file as a program (platform/elevation.h): its host descriptor is
// then read-only, since the host refuses to start a file that any descriptor
// holds open for writing; it shares as reading does and cannot be combined
// with accessWrite.
enum Access : unsigned {
    accessRead = 1u,
    accessWrite = 2u,         // on a folder: add files and subfolders
    accessDelete = 4u,        // the right to remove the entry from its folder
    accessExecute = 8u,
    accessDeleteChild = 16u,  // FILE_DELETE_CHILD, on a folder only
};
// What the opener lets others do meanwhile.
enum Share : unsigned { shareNone = 0u, shareRead = 1u, shareWrite = 2u, shareDelete = 4u, shareAll = 7u };

// CreateFile's flags and attributes beyond access and sharing.
enum OpenFlag : unsigned {
    // FILE_FLAG_DELETE_ON_CLOSE: closing the handle deletes the file (the
    // handle takes delete access for it).
    flagDeleteOnClose = 1u,
    // FILE_ATTRIBUTE_HIDDEN on a file the open creates.
    flagHidden = 2u,
    // Stand-in only (see Share modes): the open is held back only by marks
    // of opens that could write the file.
    flagWritersMarksOnly = 4u,
};

enum class Disposition {
    openExisting,      // fails with fileNotFound when missing
    createNew,         // fails with fileExists when present
    createAlways,      // creates or truncates
    openAlways,        // opens or creates
    truncateExisting,  // fails when missing
};

// What a path names, looked at without following a link.
enum class EntryKind { missing, file, folder, symbolicLink, mountPoint, other };

// Windows FILETIME: 100-nanosecond intervals since 1601-01-01 UTC.
using FileTime = std::uint64_t;
FileTime fileTimeFromUnix(std::int64_t seconds, std::int64_t nanoseconds = 0) noexcept;
std::int64_t unixFromFileTime(FileTime t) noexcept;  // whole seconds
FileTime fileTimeNow() noexcept;

// Identity of a file on its volume, to see whether two opens name one file.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

struct FileInfo {
    EntryKind kind = EntryKind::missing;
    std::uint64_t size = 0;
    FileTime creationTime = 0;
    FileTime lastWriteTime = 0;
    FileTime lastAccessTime = 0;
    FileTime changeTime = 0;  // FILE_BASIC_INFO's ChangeTime: any change of the data or the attributes
    std::uint32_t hardLinks = 0;
    bool readOnly = false;
    bool hidden = false;  // FILE_ATTRIBUTE_HIDDEN
    FileId id;
};

// An open file: an owning handle that closes itself.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool isOpen() const noexcept { return fd_ >= 0; }
    int hostDescriptor() const noexcept { return fd_; }
    bool mayExecute() const noexcept { return (access_ & accessExecute) != 0; }
    const std::string& openedPath() const noexcept { return path_; }

    Result<std::size_t> read(std::span<std::uint8_t> buffer);
    Result<std::size_t> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
    // Reads from the start to the end, refusing files above maxBytes.
    Result<std::vector<std::uint8_t>> readAll(std::uint64_t maxBytes);
    WinCode write(std::span<const std::uint8_t> bytes);  // all of it or an error
    WinCode write(std::string_view bytes);
    WinCode seek(std::uint64_t offset);
    WinCode flush();
    // Seams only tests use: truncate and hardLinkCount.
    WinCode truncate(std::uint64_t size);
    Result<FileInfo> info() const;
    Result<std::uint32_t> hardLinkCount() const;
    // The Windows-form path the handle names now (after renames).
    Result<std::string> finalPath() const;
    // Deletes the file this handle holds, after checking that its path still
    // names this very file (the handle needs accessDelete). When the name it
    // had is gone already (moved over, deleted) nothing else is touched and
    // the result is success.
    WinCode deleteHeld();
    // Renames the held file or folder through the handle (needs accessDelete),
    // on its own volume; alreadyExists when `replace` is false and the target
    // exists. On success openedPath() becomes the new path.
    WinCode renameTo(std::string_view newPath, bool replace);
    // Byte ranges locked through this handle, as LockFileEx: another open
    // reading an exclusively locked range, or writing any locked range, gets
    // winerr::lockViolation; so does a conflicting lock.
    // Seams only tests use: no program locks a range.
    WinCode lockRange(std::uint64_t offset, std::uint64_t length, bool exclusive);
    WinCode unlockRange(std::uint64_t offset, std::uint64_t length);
    void close() noexcept;

private:
    friend struct detail::FileAccess;
    int fd_ = -1;
    unsigned access_ = 0;
    std::string path_;
    bool deleteOnClose_ = false;
};

// Opens a file. Links are never followed, in the last name or in any folder
// above it: a path through a link or mount point fails with
// winerr::cantAccessFile (1920).
Result<File> openFile(std::string_view path, unsigned access, unsigned share, Disposition disposition);
// The same with OpenFlag bits: a write probe creates a hidden file that goes
// when its handle closes, so nothing stays behind whatever happens.
Result<File> openFile(std::string_view path, unsigned access, unsigned share, Disposition disposition,
                      unsigned flags);
// Opens a folder itself (for its identity, times or a held delete).
Result<File> openFolder(std::string_view path, unsigned access, unsigned share);
// The same with OpenFlag bits (flagWritersMarksOnly).
Result<File> openFolder(std::string_view path, unsigned access, unsigned share, unsigned flags);

// What the path names, without following links.
EntryKind entryKind(std::string_view path);
Result<FileInfo> fileInfo(std::string_view path);  // of the entry itself, links not followed
bool fileExists(std::string_view path);            // a plain file
bool folderExists(std::string_view path);          // a plain folder (not a link)

// Reads a whole plain file (not through a link), refusing one above maxBytes.
Result<std::vector<std::uint8_t>> readFile(std::string_view path, std::uint64_t maxBytes);
Result<std::string> readTextFile(std::string_view path, std::uint64_t maxBytes);

// Whether a write waits for the disk (FlushFileBuffers) before the file
// takes its name, or leaves the bytes to the system's cache: a file the
// window writes while the user works, whose loss in a power cut costs
// nothing a reader does not already handle as a missing file.
enum class Sync { toDisk, cached };
// Writes `bytes` under `path` + tempSuffix, flushes it (unless cached), then
// moves it over `path` (replacing). The temporary file is removed on failure.
WinCode writeFileReplacing(std::string_view path, std::string_view bytes, std::string_view tempSuffix = ".tmp",
                           Sync sync = Sync::toDisk);
// Seam only tests use: how many times this process waited for the disk
// (File::flush).
int diskSyncsMade();
// Appends to a file, creating it; the open shares read and write.
WinCode appendToFile(std::string_view path, std::string_view bytes);
// Opens (or creates) a file for appending only, as FILE_APPEND_DATA: every
// write lands at the file's end, whoever else writes it.
Result<File> openForAppend(std::string_view path, unsigned share);

// Moves within or across volumes. Across volumes: copy, flush, remove source.
WinCode moveReplacing(std::string_view from, std::string_view to);
// Fails with winerr::alreadyExists (183) when the target exists.
WinCode renameNoReplace(std::string_view from, std::string_view to);
WinCode copyFile(std::string_view from, std::string_view to, bool replace);

WinCode deleteFile(std::string_view path);     // a file or a link itself, never its target
WinCode removeFolder(std::string_view path);   // an empty folder, or a link/mount point itself
// Removes a folder and everything below it, never following links or mount
// points (they are removed themselves); deeper than maxDepth fails.
WinCode removeTree(std::string_view path, int maxDepth = 64);

// Removes the entry `name` of a folder held open, spelled exactly as the
// folder's listing gave it (a host name may hold what no Windows name can:
// "\", ":", a control character, a trailing dot or space), with everything
// below it however deep: what lies deeper than `maxDepth` is first moved up
// into the held folder under a name of its own and removed in turn, so no
// more than `maxDepth` folders are open at once. Never through a link (a
// link, a pipe or any other entry goes as itself). A file held without
// sharing delete by an open that could write it stays (sharingViolation);
// a reader's marks hold nothing back. Success when the name is gone already.
WinCode removeListedEntry(const File& folder, std::string_view name, int maxDepth = 64);

WinCode createFolder(std::string_view path);   // alreadyExists when present
// CreateDirectory with a security descriptor that lets only its creator (and
// LocalSystem) in: host mode 0700 from the start, owned by this process's
// user. alreadyExists when present.
WinCode createPrivateFolder(std::string_view path);
WinCode createFolders(std::string_view path);  // with parents; success when present

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::missing;
    std::uint64_t size = 0;
    FileTime lastWriteTime = 0;
};
// Entries of a folder whose names match the pattern ("*", "*.vst3"),
// ignoring case; "." and ".." are never listed.
Result<std::vector<FolderEntry>> listFolder(std::string_view path, std::string_view pattern = "*");

// Links and mount points (junction-like), for the code that must refuse them.
WinCode createSymbolicLink(std::string_view linkPath, std::string_view target);
WinCode createMountPoint(std::string_view linkPath, std::string_view targetFolder);
// The Windows-form target a symbolic link or mount point names (the
// substitute name of FSCTL_GET_REPARSE_POINT), so a copy can make the same
// link; notAReparsePoint (4390) for anything else, cantResolveFilename
// (1921) for a target outside the machine's drives.
Result<std::string> linkTarget(std::string_view linkPath);

Result<std::uint64_t> freeSpace(std::string_view path);  // bytes free to the caller on that volume
// GetDiskFreeSpaceEx of a volume's root.
struct DiskSpace {
    std::uint64_t freeToCaller = 0;
    std::uint64_t total = 0;
    std::uint64_t totalFree = 0;
};
Result<DiskSpace> diskSpace(std::string_view path);
// GetShortPathName: the machine's volumes keep no 8.3 names, so an existing
// entry's path comes back as given; fileNotFound when nothing is there.
Result<std::string> shortPathName(std::string_view path);
WinCode setReadOnly(std::string_view path, bool readOnly);
// A seam only tests use: files dated as tests need them.
WinCode setLastWriteTime(std::string_view path, FileTime time);

// Schedules the file for deletion at the next restart (MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT): its path is added to the machine's list
// files/delete-at-restart.txt, one Windows path per line.
WinCode scheduleDeleteAtRestart(std::string_view path);

}  // namespace platform
