// Pipes of one account's logon session: sockets in its private session
// folder, named there by the pipe's name.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/folder_entries.h"
#include "platform/base/machine.h"
#include "platform/pipes/internal/pipe_io.h"
#include "platform/pipes/local_pipe.h"
#include "platform/security/profile_folders.h"

namespace platform {
namespace {

constexpr std::string_view sessionFolder[] = {"AppData", "Local", "Microsoft", "Windows", "Session"};
constexpr std::size_t longestPlainName = 64;

// The socket's name in the session folder: the pipe's own name, or a hash
// of a long one (a host socket's address holds about a hundred bytes).
std::string socketNameOf(std::string_view pipePath) {
    const std::string name = pipeNameOf(pipePath);
    if (name.size() <= longestPlainName) return name;
    const std::string hash = pipe_io::shortHash(name);
    return hash.empty() ? std::string() : "~" + hash;
}

Result<HeldFolder> folderOf(const Account& account, bool create) {
    return openProfileFolder(account, sessionFolder, create);
}

// The address of a socket in a held folder: through the handle, so it is short.
bool addressIn(const HeldFolder& folder, const std::string& name, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string path = folder.path() + "/" + name;
    if (path.size() + 1 > sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

int connectIn(const HeldFolder& folder, const std::string& name, int& error) {
    sockaddr_un address{};
    if (!addressIn(folder, name, address)) {
        error = ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    int rc;
    do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) return fd;
    error = errno;
    ::close(fd);
    return -1;
}

}  // namespace

Result<PipeListener> PipeListener::createInSession(std::string_view pipePath) {
    using R = Result<PipeListener>;
    const std::string name = socketNameOf(pipePath);
    if (name.empty()) return R::failure(winerr::invalidName);
    const auto account = lookupAccountName(currentAccountName());
    if (!account) return R::failure(account.error());
    auto folder = folderOf(*account, true);
    if (!folder) return R::failure(folder.error());
    sockaddr_un address{};
    if (!addressIn(*folder, name, address)) return R::failure(winerr::filenameTooLong);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return R::failure(lastWinCode());
    for (int attempt = 0;; ++attempt) {
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
        const int bindError = errno;
        // A name of the session is served while its socket answers; the
        // socket of a server that died without closing is cleared. Only the
        // account and the administrator can have put anything here.
        int connectError = 0;
        const int probe = bindError == EADDRINUSE ? connectIn(*folder, name, connectError) : -1;
        struct stat st {};
        const bool stale = bindError == EADDRINUSE && probe < 0 && connectError == ECONNREFUSED &&
                           ::fstatat(folder->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode);
        if (probe >= 0) ::close(probe);
        if (!stale || attempt > 0 || ::unlinkat(folder->fd(), name.c_str(), 0) != 0) {
            ::close(fd);
            return R::failure(bindError == EADDRINUSE ? winerr::accessDenied : winCodeFromErrno(bindError));
        }
    }
    // The folder keeps everyone else out; within it the account's programs
    // and the administrator's may all connect, whoever made the socket.
    ::fchmodat(folder->fd(), name.c_str(), 0666, 0);
    if (::listen(fd, SOMAXCONN) != 0) {
        const WinCode code = lastWinCode();
        ::unlinkat(folder->fd(), name.c_str(), 0);
        ::close(fd);
        return R::failure(code);
    }
    PipeListener listener;
    listener.fd_ = fd;
    listener.sessionFolder_ = ::dup(folder->fd());
    listener.sessionName_ = name;
    return listener;
}

Result<PipeConnection> connectSessionPipe(std::string_view userSid, std::string_view pipePath) {
    using R = Result<PipeConnection>;
    const std::string name = socketNameOf(pipePath);
    if (name.empty()) return R::failure(winerr::invalidName);
    const auto account = lookupAccountSid(userSid);
    if (!account || account->kind == AccountKind::group) return R::failure(winerr::fileNotFound);
    auto folder = folderOf(*account, false);
    if (!folder) return R::failure(folder.error() == winerr::accessDenied ? winerr::accessDenied : winerr::fileNotFound);
    int error = 0;
    const int fd = connectIn(*folder, name, error);
    if (fd >= 0) return PipeConnection(fd, pipe_io::peerOf(fd));
    switch (error) {
        case ENOENT:
        case ECONNREFUSED: return R::failure(winerr::fileNotFound);
        case EAGAIN: return R::failure(winerr::pipeBusy);
        case EACCES:
        case EPERM: return R::failure(winerr::accessDenied);
        default: return R::failure(winCodeFromErrno(error));
    }
}

std::vector<std::string> servedSessionPipes(std::string_view userSid, std::string_view prefix) {
    std::vector<std::string> names;
    const auto account = lookupAccountSid(userSid);
    if (!account || account->kind == AccountKind::group) return names;
    auto folder = folderOf(*account, false);
    if (!folder) return names;
    for (const auto& name : entryNamesOf(folder->fd())) {
        if (!name.starts_with(prefix) || name.starts_with("~")) continue;
        struct stat st {};
        if (::fstatat(folder->fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
            names.push_back(name);
    }
    return names;
}

}  // namespace platform
