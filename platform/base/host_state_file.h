#pragma once
// Small state files of the machine's own facilities (accounts, services),
// kept on the host side of the root: written whole under a temporary name
// and moved into place, read whole (no lock needed), and guarded by a lock
// for read-modify-write.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::hoststate {

std::optional<std::string> readWhole(const std::filesystem::path& file);
// Writes under a new, unpredictable name beside it ("<file>.tmp" and 16
// hex digits, made exclusively and checked after opening: a plain file of
// ours with one link), gives it to `owner` when set, renames over `file`
// (not synced to the disk, as Windows keeps its own state); false on any failure.
bool writeReplacing(const std::filesystem::path& file, const std::string& text, unsigned mode = 0644,
                    std::optional<uid_t> owner = std::nullopt);
// Whether a name is one of writeReplacing's temporary names for `file` (a
// writer killed mid-write leaves it behind).
bool isReplacingTemporary(std::string_view name, std::string_view file);

// Opens (making it when missing, mode 0700) the folder `name` of the open
// folder `parent`; it must be a real folder of this process's user that no
// group or other account may enter, else -1.
int openPrivateFolder(int parent, const char* name);

// Holds the lock of one facility's shared state ("registry", "accounts")
// while it lives: an exclusive flock on "<root>/locks/machine-state/<name>.lock",
// in folders only this process's user (the machine's administrator) may
// enter, so that no other account can open the file, let alone hold its
// lock. Not held when the folders are not private to us: other accounts
// never write the state and read it without the lock (it is only ever
// replaced whole).
class MachineStateLock {
public:
    explicit MachineStateLock(std::string_view facility);
    ~MachineStateLock();
    MachineStateLock(const MachineStateLock&) = delete;
    MachineStateLock& operator=(const MachineStateLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Holds an exclusive flock on a lock file of one account's own state while
// it lives. The file is made readable and writable by its owner alone, so
// that no other account can open it to hold the lock.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockFile);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Escapes "\\", LF, CR and TAB as "\\\\", "\\n", "\\r", "\\t", so that a value fits one field of a line.
std::string escapeField(const std::string& value);
std::string unescapeField(const std::string& text);

}  // namespace platform::hoststate
