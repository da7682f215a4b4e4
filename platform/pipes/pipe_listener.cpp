#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pipes/local_pipe.h"
#include "platform/pipes/internal/pipe_io.h"

namespace platform {
PipeListener::~PipeListener() { close(); }

PipeListener::PipeListener(PipeListener&& other) noexcept
    : fd_(other.fd_), sessionFolder_(other.sessionFolder_), sessionName_(std::move(other.sessionName_)) {
    other.fd_ = -1;
    other.sessionFolder_ = -1;
}

PipeListener& PipeListener::operator=(PipeListener&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        sessionFolder_ = other.sessionFolder_;
        sessionName_ = std::move(other.sessionName_);
        other.fd_ = -1;
        other.sessionFolder_ = -1;
    }
    return *this;
}

Result<PipeListener> PipeListener::create(std::string_view pipePath) {
    using R = Result<PipeListener>;
    if (pipeNameOf(pipePath).empty()) return R::failure(winerr::invalidName);
    const std::string name = pipe_io::abstractName(pipePath);
    if (name.empty()) return R::failure(winerr::pathNotFound);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!pipe_io::socketAddress(name, address, length)) return R::failure(winerr::filenameTooLong);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return R::failure(lastWinCode());
    // The bind is the claim: it fails while anyone holds the name, and the
    // name is free again as soon as its holder's socket is closed.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const WinCode code = errno == EADDRINUSE ? winerr::accessDenied : lastWinCode();
        ::close(fd);
        return R::failure(code);
    }
    if (::listen(fd, SOMAXCONN) != 0) {
        const WinCode code = lastWinCode();
        ::close(fd);
        return R::failure(code);
    }
    PipeListener listener;
    listener.fd_ = fd;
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
    // A session pipe's name goes first, so a later server of it never loses its own.
    if (sessionFolder_ >= 0) {
        if (fd_ >= 0) ::unlinkat(sessionFolder_, sessionName_.c_str(), 0);
        ::close(sessionFolder_);
    }
    sessionFolder_ = -1;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace platform
