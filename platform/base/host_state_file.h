#pragma once
// Small state files of the machine's own facilities (accounts, services),
// kept on the host side of the root: written whole under a temporary name
// and moved into place, read whole, and guarded by a lock file for
// read-modify-write.
#include <filesystem>
#include <optional>
#include <string>

namespace platform::hoststate {

std::optional<std::string> readWhole(const std::filesystem::path& file);
// Writes under "<file>.tmp<pid>", flushes, renames over `file`; false on any failure.
bool writeReplacing(const std::filesystem::path& file, const std::string& text, unsigned mode = 0644);

// Holds an exclusive flock on a lock file while it lives.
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
