#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/pipes/local_pipe.h"
#include "platform/pipes/internal/pipe_io.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

// Holds the pipes folder's lock while a name is claimed, so that two servers
// that find the same stale socket cannot both replace it.
class ClaimLock {
public:
    explicit ClaimLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ < 0) return;
        // A claim takes microseconds; a holder that stays longer is stuck.
        for (int attempt = 0; attempt < 400; ++attempt) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~ClaimLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// Whether a server listens on the socket file now.
bool someoneListens(const sockaddr_un& address, socklen_t length) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return true;  // cannot tell: leave the name alone
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (rc != 0 && errno == EINTR);
    const int e = errno;
    ::close(fd);
    return rc == 0 || (e != ECONNREFUSED && e != ENOENT);
}

}  // namespace

PipeListener::~PipeListener() { close(); }

PipeListener::PipeListener(PipeListener&& other) noexcept
    : fd_(other.fd_),
      socketPath_(std::move(other.socketPath_)),
      socketDevice_(other.socketDevice_),
      socketInode_(other.socketInode_) {
    other.fd_ = -1;
    other.socketPath_.clear();
}

PipeListener& PipeListener::operator=(PipeListener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        socketPath_ = std::move(other.socketPath_);
        socketDevice_ = other.socketDevice_;
        socketInode_ = other.socketInode_;
        other.fd_ = -1;
        other.socketPath_.clear();
    }
    return *this;
}

Result<PipeListener> PipeListener::create(std::string_view pipePath) {
    using R = Result<PipeListener>;
    if (pipeNameOf(pipePath).empty()) return R::failure(winerr::invalidName);
    const fs::path folder = pipe_io::pipesFolder();
    const fs::path path = pipeSocketPath(pipePath);
    if (folder.empty() || path.empty()) return R::failure(winerr::pathNotFound);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!pipe_io::socketAddress(path, address, length)) return R::failure(winerr::filenameTooLong);

    ClaimLock claim(folder);
    if (!claim.held()) return R::failure(winerr::busy);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode) || someoneListens(address, length)) return R::failure(winerr::accessDenied);
        // Left by a server that has gone: replace it (the sticky folder lets
        // only its owner, or the machine's administrator, do so).
        if (::unlink(path.c_str()) != 0) return R::failure(winerr::accessDenied);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return R::failure(lastWinCode());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const WinCode code = errno == EADDRINUSE ? winerr::accessDenied : lastWinCode();
        ::close(fd);
        return R::failure(code);
    }
    // Anyone may connect; the server decides what it answers to whom.
    ::chmod(path.c_str(), 0666);
    if (::listen(fd, SOMAXCONN) != 0) {
        const WinCode code = lastWinCode();
        ::unlink(path.c_str());
        ::close(fd);
        return R::failure(code);
    }
    PipeListener listener;
    listener.fd_ = fd;
    listener.socketPath_ = path;
    if (::lstat(path.c_str(), &st) == 0) {
        listener.socketDevice_ = st.st_dev;
        listener.socketInode_ = st.st_ino;
    }
    return listener;
}

Result<PipeConnection> PipeListener::accept(const PipeWait& wait) {
    using R = Result<PipeConnection>;
    if (fd_ < 0) return R::failure(winerr::invalidHandle);
    for (;;) {
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) return PipeConnection(fd, pipe_io::peerOf(fd));
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return R::failure(lastWinCode());
        if (const WinCode waited = pipe_io::waitReady(fd_, POLLIN, wait); waited != winerr::success)
            return R::failure(waited);
    }
}

void PipeListener::close() noexcept {
    if (fd_ >= 0) {
        // Remove the socket only while it is still the one this listener made.
        struct stat onDisk {};
        if (::lstat(socketPath_.c_str(), &onDisk) == 0 && onDisk.st_dev == socketDevice_ &&
            onDisk.st_ino == socketInode_)
            ::unlink(socketPath_.c_str());
        ::close(fd_);
    }
    fd_ = -1;
    socketPath_.clear();
}

}  // namespace platform
