/*
 * Reads and replaces small state files, locks them between processes and escapes their fields.
 * writeReplacing fills a temporary file beside the target and renames it over in one step, so a
 * reader sees the old text or the new, not a mixture. Both lock classes wait for an exclusive
 * flock, keep it through an open descriptor and drop it by closing; a failure leaves fd_ at -1.
 */
#include "platform/base/host_state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <sodium.h>

#include "platform/base/machine_standin.h"

namespace platform::hoststate {

// A missing or unreadable file gives nullopt and an empty one an empty string, so callers can tell
// them apart. O_NOFOLLOW refuses a path whose last part is a symbolic link.
std::optional<std::string> readWhole(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::string unpredictableSuffix() {
    unsigned char bytes[8];
    if (sodium_init() < 0) return {};
    randombytes_buf(bytes, sizeof bytes);
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

bool writeReplacing(const std::filesystem::path& file, const std::string& text, unsigned mode,
                    std::optional<uid_t> owner) {
    // A name nobody can guess, made new: no other account can have put a
    // file or a link there first, and the one opened is checked to be ours.
    const std::string suffix = unpredictableSuffix();
    if (suffix.empty()) return false;
    const std::filesystem::path temp = file.string() + ".tmp" + suffix;
    // Group and others get no access while the file is being filled: with mode 0644 it starts as
    // 0600, and the fchmod below sets the rest.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode & 0600);
    if (fd < 0) return false;
    struct ::stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
    std::size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Given to its owner before it takes the name, so it is never anyone else's there.
    if (ok && owner && *owner != st.st_uid) ok = ::fchown(fd, *owner, *owner) == 0;
    // Not synced to the disk: Windows flushes its own state (the registry's
    // hives, the service table, the event log) lazily, and a program that
    // changes it never waits for the disk; only the rename makes it whole.
    ok = ok && ::fchmod(fd, mode) == 0;
    // close stands first in the expression so that it runs even when ok is already false; its own
    // error counts as a failed write too.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), file.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

// For "a.txt", the name "a.txt.tmp0f" matches, while "a.txt.tmp" fails the length test and
// "a.txt.tmpXY" the digit test.
bool isReplacingTemporary(std::string_view name, std::string_view file) {
    if (name.size() <= file.size() + 4 || !name.starts_with(file) || name.substr(file.size(), 4) != ".tmp") return false;
    for (const char c : name.substr(file.size() + 4))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

int openPrivateFolder(int parent, const char* name) {
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return -1;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct ::stat st {};
    // Checked on the open descriptor, so the folder tested is the one returned. Mode 0750 fails,
    // as 0750 & 077 leaves 050.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

MachineStateLock::MachineStateLock(std::string_view facility) {
    const std::filesystem::path root = machineRoot();
    if (root.empty()) return;
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Goes down one folder at a time, opening each relative to the one before and closing the
    // parent once its child has been tried.
    for (const char* name : {"locks", "machine-state"}) {
        if (folder < 0) return;
        const int inner = openPrivateFolder(folder, name);
        ::close(folder);
        folder = inner;
    }
    if (folder < 0) return;
    const std::string file = std::string(facility) + ".lock";
    fd_ = ::openat(folder, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(folder);
    if (fd_ < 0) return;
    // Blocks until the lock is free; a signal can break off the wait, so EINTR alone tries again.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

MachineStateLock::~MachineStateLock() {
    if (fd_ >= 0) ::close(fd_);
}

FileLock::FileLock(const std::filesystem::path& lockFile) {
    fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    struct ::stat st {};
    // The mode given to open counts only when the file is created, so an existing one of ours with
    // wider access is narrowed here.
    if (::fstat(fd_, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) ::fchmod(fd_, 0600);
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::string escapeField(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            // The backslash needs an escape too, or a value holding a backslash and an n would be
            // read back as LF.
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out;
}

// Undoes escapeField from left to right, taking each escape as a pair: two backslashes and an n
// give one backslash and an n, not LF. An unknown escape keeps its second character, and a lone
// backslash at the end stays.
std::string unescapeField(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            default: out += text[i];
        }
    }
    return out;
}

}  // namespace platform::hoststate
