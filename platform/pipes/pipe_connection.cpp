#include <poll.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/base/little_endian.h"
#include "platform/pipes/local_pipe.h"
#include "platform/pipes/internal/pipe_io.h"
#include "platform/security/security_standin.h"

namespace platform {
namespace {

bool brokenErrno(int e) { return e == EPIPE || e == ECONNRESET || e == ENOTCONN || e == ESHUTDOWN; }

// Reads exactly out.size() bytes. success, brokenPipe at the end of the
// stream, or the wait's failure.
WinCode readExactly(int fd, std::span<std::uint8_t> out, const PipeWait& wait) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::recv(fd, out.data() + done, out.size() - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return winerr::brokenPipe;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return brokenErrno(errno) ? winerr::brokenPipe : lastWinCode();
        if (const WinCode waited = pipe_io::waitReady(fd, POLLIN, wait); waited != winerr::success) return waited;
    }
    return winerr::success;
}

// Reads until `message` holds `total` bytes, growing it only as the bytes
// come: a header may announce the largest payload and send nothing more, and
// that costs only what was sent. A buffer outgrown is wiped once its bytes
// are taken over. The same results as readExactly.
WinCode readGrowing(int fd, std::vector<std::uint8_t>& message, std::size_t total, const PipeWait& wait) {
    constexpr std::size_t piece = 64 * 1024;
    while (message.size() < total) {
        const std::size_t had = message.size();
        const std::size_t want = std::min(piece, total - had);
        if (message.capacity() < had + want) {
            std::vector<std::uint8_t> larger;
            larger.reserve(std::min(total, std::max(had + want, 2 * message.capacity())));
            larger.assign(message.begin(), message.end());
            sodium_memzero(message.data(), message.size());
            message.swap(larger);
        }
        message.resize(had + want);
        const ssize_t n = ::recv(fd, message.data() + had, want, MSG_DONTWAIT);
        message.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0) continue;
        if (n == 0) return winerr::brokenPipe;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return brokenErrno(errno) ? winerr::brokenPipe : lastWinCode();
        if (const WinCode waited = pipe_io::waitReady(fd, POLLIN, wait); waited != winerr::success) return waited;
    }
    return winerr::success;
}

}  // namespace

PipeConnection::~PipeConnection() { close(); }

PipeConnection::PipeConnection(PipeConnection&& other) noexcept : fd_(other.fd_), peer_(other.peer_) {
    other.fd_ = -1;
}

PipeConnection& PipeConnection::operator=(PipeConnection&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        peer_ = other.peer_;
        other.fd_ = -1;
    }
    return *this;
}

Result<std::vector<std::uint8_t>> PipeConnection::readMessage(const MessageFraming& framing, const PipeWait& wait,
                                                              std::uint32_t maxPayload) {
    if (fd_ < 0) return Result<std::vector<std::uint8_t>>::failure(winerr::invalidHandle);
    if (framing.headerBytes < framing.lengthOffset + 4)
        return Result<std::vector<std::uint8_t>>::failure(winerr::invalidParameter);
    std::vector<std::uint8_t> message(framing.headerBytes);
    WinCode code = readExactly(fd_, message, wait);
    if (code == winerr::success) {
        const std::uint32_t length = readLe32(message.data() + framing.lengthOffset);
        if (length > maxPayload) {
            code = winerr::moreData;
        } else {
            code = readGrowing(fd_, message, framing.headerBytes + length, wait);
        }
    }
    if (code != winerr::success) {
        sodium_memzero(message.data(), message.size());
        return Result<std::vector<std::uint8_t>>::failure(code);
    }
    return message;
}

WinCode PipeConnection::writeAll(std::span<const std::uint8_t> bytes, const PipeWait& wait) {
    if (fd_ < 0) return winerr::invalidHandle;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return brokenErrno(errno) ? winerr::brokenPipe : lastWinCode();
        if (const WinCode waited = pipe_io::waitReady(fd_, POLLOUT, wait); waited != winerr::success) return waited;
    }
    return winerr::success;
}

void PipeConnection::shutdownWrite() noexcept {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void PipeConnection::close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<PipeConnection> connectPipe(std::string_view pipePath) {
    using R = Result<PipeConnection>;
    if (pipeNameOf(pipePath).empty()) return R::failure(winerr::invalidName);
    const std::string name = pipe_io::abstractName(pipePath);
    if (name.empty()) return R::failure(winerr::fileNotFound);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!pipe_io::socketAddress(name, address, length)) return R::failure(winerr::filenameTooLong);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return R::failure(lastWinCode());
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int e = errno;
        ::close(fd);
        switch (e) {
            case ENOENT:
            case ECONNREFUSED: return R::failure(winerr::fileNotFound);  // nobody holds the name
            case EAGAIN: return R::failure(winerr::pipeBusy);            // the server's queue is full
            case EACCES:
            case EPERM: return R::failure(winerr::accessDenied);
            default: return R::failure(winCodeFromErrno(e));
        }
    }
    return PipeConnection(fd, pipe_io::peerOf(fd));
}

bool peerRunsAs(const PipeConnection& pipe, const Account& account) {
    if (!accountsUseRealUids()) return true;
    const auto uid = posixUidOf(account);
    return uid && *uid == pipe.peer().uid;
}

}  // namespace platform
