/*
 * Carries the service manager's messages over Unix packet sockets, from text encoding up to a
 * complete request and answer. A request made with ask opens its own connection, sends one encoded
 * packet, waits for one packet back and closes the socket. Sending and receiving share the size
 * limit and can carry descriptors beside the text. Failures come back as -1, false or an empty
 * result, and ask turns those of the transport into rpcServerUnavailable.
 */
#include "platform/services/internal/scm_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"

namespace fs = std::filesystem;

namespace platform::scmwire {
namespace {

// sun_path holds 107 bytes; a longer path is reached through the folder's
// descriptor under /proc/self/fd.
template <typename Fn>
int withAddress(const fs::path& socket, Fn fn) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket.string();
    int folder = -1;
    // The terminating zero must fit too: with a 108-byte sun_path, a path of 107 bytes is used
    // directly and one of 108 goes through the folder.
    if (path.size() >= sizeof address.sun_path) {
        folder = ::open(socket.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return -1;
        // With folder descriptor 7 this gives "/proc/self/fd/7/scm.sock", however deep the folder
        // lies. The descriptor must stay open until fn has run, because the path resolves through
        // it.
        path = "/proc/self/fd/" + std::to_string(folder) + "/" + socket.filename().string();
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int result = fn(reinterpret_cast<const sockaddr*>(&address), static_cast<socklen_t>(sizeof address));
    // close may overwrite errno, which connectTo's callers are promised.
    const int saved = errno;
    if (folder >= 0) ::close(folder);
    errno = saved;
    return result;
}

}  // namespace

// Lines come out in key order, as the map is sorted: op "start" with argc "2" becomes "argc=2",
// then "op=start". Only values are escaped, so a key must not hold '=' or a newline.
std::string encode(const Message& message) {
    std::string out;
    for (const auto& [key, value] : message) out += key + "=" + hoststate::escapeField(value) + "\n";
    return out;
}

// All or nothing: one bad line, or a last line without its newline, rejects the whole message.
// When a key is repeated, the last value wins.
std::optional<Message> decode(std::string_view bytes) {
    Message message;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const auto end = bytes.find('\n', start);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        // The first '=' ends the key, so "a=b=c" gives key "a" and value "b=c". A line with an
        // empty key is refused.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) return std::nullopt;
        message[std::string(line.substr(0, eq))] = hoststate::unescapeField(std::string(line.substr(eq + 1)));
    }
    return message;
}

// The fallback stands in for an absent key only; a key present with an empty value returns the
// empty string.
std::string field(const Message& message, const std::string& key, const std::string& fallback) {
    const auto it = message.find(key);
    return it == message.end() ? fallback : it->second;
}

std::uint32_t number(const Message& message, const std::string& key, std::uint32_t fallback) {
    const auto it = message.find(key);
    if (it == message.end() || it->second.empty()) return fallback;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(it->second.c_str(), &end, 10);
    // Trailing characters and values beyond 32 bits give the fallback: "12x" and "4294967296" both
    // do. A number too large for strtoull comes back as its maximum and fails the same test.
    if (*end != '\0' || v > 0xffffffffULL) return fallback;
    return static_cast<std::uint32_t>(v);
}

fs::path servicesFolder(const fs::path& root) { return root / "services"; }
fs::path socketPath(const fs::path& root) { return servicesFolder(root) / "scm.sock"; }

int listenAt(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    ::unlink(socket.c_str());
    // bind fails on a name that exists, hence the unlink before it. The chmod undoes the umask,
    // since connecting needs write permission on the socket file; it comes before listen, so no
    // peer can connect before the mode is set.
    if (withAddress(socket, [&](const sockaddr* a, socklen_t n) { return ::bind(fd, a, n); }) != 0 ||
        ::chmod(socket.c_str(), 0666) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectTo(const fs::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (withAddress(socket, [&](const sockaddr* a, socklen_t n) { return ::connect(fd, a, n); }) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

namespace {

// Sends the bytes as one packet, with the descriptor beside them unless it is negative. An
// oversized message is refused before anything is sent.
bool sendBytes(int fd, const std::string& bytes, int descriptor) {
    if (bytes.size() > maxMessageBytes) return false;
    for (;;) {
        iovec part{const_cast<char*>(bytes.data()), bytes.size()};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        if (descriptor >= 0) {
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr* rights = CMSG_FIRSTHDR(&header);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            // CMSG_LEN is the header plus the data without the padding at the end; CMSG_SPACE,
            // used for the buffer, includes that padding.
            rights->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(rights), &descriptor, sizeof(int));
        }
        // Without MSG_NOSIGNAL, a peer that has closed its end would raise SIGPIPE and by default
        // kill this process; with it, the call just fails.
        const ssize_t n = ::sendmsg(fd, &header, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // On a non-blocking socket a full queue ends up here; the packet is tried again after the
        // socket turns writable or a second has passed.
        if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 1000);
            continue;
        }
        return n == static_cast<ssize_t>(bytes.size());
    }
}

}  // namespace

bool send(int fd, const Message& message) { return sendBytes(fd, encode(message), -1); }

bool sendWithDescriptor(int fd, const Message& message, int descriptor) {
    // A negative descriptor must be stopped here, because sendBytes would take it as "none" and
    // send the message without it.
    return descriptor >= 0 && sendBytes(fd, encode(message), descriptor);
}

std::optional<Message> receive(int fd, std::chrono::milliseconds timeout) {
    std::vector<int> passed;
    auto message = receive(fd, timeout, passed);
    for (const int descriptor : passed) ::close(descriptor);
    return message;
}

std::optional<Message> receive(int fd, std::chrono::milliseconds timeout, std::vector<int>& passed) {
    passed.clear();
    pollfd p{fd, POLLIN, 0};
    // Fixed once, so polls interrupted by signals do not stretch the total wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Clamped at 0 because poll takes a negative time-out as "wait forever".
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        break;
    }
    // The most descriptors one message may carry (the host's SCM_MAX_FD):
    // any the buffer could not take would be released here by the host.
    constexpr std::size_t mostDescriptors = 253;
    // The extra byte exposes oversized packets: one of 70000 bytes is cut to 65537, which is over
    // the limit and refused below, while 65536 bytes still pass.
    std::vector<char> buffer(maxMessageBytes + 1);
    std::vector<char> control(CMSG_SPACE(sizeof(int) * mostDescriptors));
    for (;;) {
        iovec part{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        // MSG_DONTWAIT keeps the call from blocking if another reader took the packet after poll.
        // MSG_CMSG_CLOEXEC marks descriptors as they arrive, leaving no gap in which another
        // thread's fork and exec could inherit them.
        const ssize_t n = ::recvmsg(fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR) continue;
        // Descriptors are collected before the message is judged, so the caller gets them to close
        // even when the message is refused.
        for (cmsghdr* c = n >= 0 ? CMSG_FIRSTHDR(&header) : nullptr; c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0)) continue;
            // With a 16-byte header, a cmsg_len of 28 leaves 12 bytes, which is three descriptors.
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t i = 0; i < count; ++i) {
                int descriptor = -1;
                std::memcpy(&descriptor, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                if (descriptor >= 0) passed.push_back(descriptor);
            }
        }
        if (n <= 0 || static_cast<std::size_t>(n) > maxMessageBytes || (header.msg_flags & MSG_CTRUNC)) return std::nullopt;
        return decode(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
}

// Uses only open and dup2, which POSIX allows between fork and exec in a threaded process. If a
// file cannot be opened, the streams meant for it stay as inherited.
void sendOutputToLog(const char* logPath) noexcept {
    const int devNull = ::open("/dev/null", O_RDONLY);
    const int log = ::open(logPath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (devNull >= 0) ::dup2(devNull, 0);
    if (log >= 0) {
        ::dup2(log, 1);
        ::dup2(log, 2);
    }
}

// Longer than any wait of the broker itself, which always answers.
constexpr std::chrono::milliseconds replyTimeout{120000};

Result<Message> ask(const std::filesystem::path& root, Message message) {
    if (root.empty()) return Result<Message>::failure(winerr::rpcServerUnavailable);
    const int fd = connectTo(socketPath(root));
    if (fd < 0) return Result<Message>::failure(winerr::rpcServerUnavailable);
    // The account a process of root's or the broker's uid declares; the
    // broker ignores it from anyone else.
    if (const char* declared = std::getenv(accountVariable); declared != nullptr && *declared != '\0')
        message["account"] = declared;
    if (!send(fd, message)) {
        ::close(fd);
        return Result<Message>::failure(winerr::rpcServerUnavailable);
    }
    auto reply = receive(fd, replyTimeout);
    ::close(fd);
    if (!reply) return Result<Message>::failure(winerr::rpcServerUnavailable);
    // A reply must state success: a missing or unreadable "error" field counts as generalFailure.
    const WinCode code = number(*reply, "error", winerr::generalFailure);
    if (code != winerr::success) return Result<Message>::failure(code);
    return std::move(*reply);
}

}  // namespace platform::scmwire
