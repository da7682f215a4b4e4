#include "platform/pipes/internal/pipe_io.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/machine_standin.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

bool validPipeName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; });
}

}  // namespace

std::string pipeNameOf(std::string_view pipePath) {
    // "\\.\pipe\" with either separator, letter case ignored as Windows does.
    if (pipePath.size() > 9 && (pipePath[0] == '\\' || pipePath[0] == '/') &&
        (pipePath[1] == '\\' || pipePath[1] == '/') && pipePath[2] == '.' &&
        (pipePath[3] == '\\' || pipePath[3] == '/') && (pipePath[8] == '\\' || pipePath[8] == '/')) {
        std::string word(pipePath.substr(4, 4));
        for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (word == "pipe") pipePath.remove_prefix(9);
    }
    return validPipeName(pipePath) ? std::string(pipePath) : std::string();
}

fs::path pipeSocketPath(std::string_view pipePath) {
    const std::string name = pipeNameOf(pipePath);
    const fs::path root = machineRoot();
    if (name.empty() || root.empty()) return {};
    return root / "pipes" / name;
}

namespace pipe_io {

fs::path pipesFolder() {
    const fs::path folder = facilityFolder("pipes");
    if (folder.empty()) return folder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec) && fs::create_directories(folder, ec)) {
        // Every account may serve a name nobody serves (as any process may
        // create the first instance of a Windows pipe); the sticky bit keeps
        // one account from removing another's socket.
        ::chmod(folder.c_str(), 01777);
    }
    return folder;
}

bool socketAddress(const fs::path& path, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, text.data(), text.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + text.size() + 1);
    return true;
}

WinCode waitReady(int fd, short events, const PipeWait& wait) {
    using namespace std::chrono;
    for (;;) {
        if (wait.cancel != nullptr && wait.cancel->load()) return winerr::operationAborted;
        int timeoutMs = wait.cancel != nullptr ? static_cast<int>(pipePollPeriod.count()) : -1;
        if (wait.deadline) {
            const auto left = ceil<milliseconds>(*wait.deadline - steady_clock::now()).count();
            if (left <= 0) return winerr::waitTimeout;
            timeoutMs = timeoutMs < 0 ? static_cast<int>(std::min<long long>(left, 1 << 30))
                                      : static_cast<int>(std::min<long long>(left, timeoutMs));
        }
        pollfd entry{fd, events, 0};
        const int n = ::poll(&entry, 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastWinCode();
        }
        if (n > 0) return winerr::success;  // ready, or hung up: the next call tells which
    }
}

PeerCredentials peerOf(int fd) {
    ucred cred{};
    socklen_t size = sizeof cred;
    PeerCredentials peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0) {
        peer.pid = static_cast<std::uint32_t>(cred.pid);
        peer.uid = cred.uid;
        peer.gid = cred.gid;
    }
    return peer;
}

}  // namespace pipe_io
}  // namespace platform
