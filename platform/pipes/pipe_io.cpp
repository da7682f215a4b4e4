#include "platform/pipes/internal/pipe_io.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/base/machine.h"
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

namespace pipe_io {

namespace {

std::string hexOf(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Names that fit the address whole stay readable in the host's socket list.
constexpr std::size_t longestPlainName = 65;

}  // namespace

std::string shortHash(std::string_view text) {
    unsigned char hash[16];
    if (sodium_init() < 0) return {};
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr, 0);
    return hexOf(hash, sizeof hash);
}

std::string abstractName(std::string_view pipePath) {
    const std::string name = pipeNameOf(pipePath);
    // Every machine root is its own namespace of pipe names.
    const std::string plain = abstractPrefix();
    if (name.empty() || plain.empty()) return {};
    if (name.size() <= longestPlainName) return plain + name;
    return plain.substr(0, plain.size() - 2) + "h/" + shortHash(name);
}

std::string abstractPrefix() {
    const fs::path root = machineRoot();
    if (root.empty() || sodium_init() < 0) return {};
    const std::string id = machineIdentifier();
    return "nexory/" + shortHash(id.empty() ? "root:" + root.string() : "id:" + id) + "/n/";
}

bool socketAddress(std::string_view abstract, sockaddr_un& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (abstract.empty() || abstract.size() + 1 > sizeof address.sun_path) return false;
    // A leading NUL: the abstract namespace, where a name has no file and
    // lives exactly as long as a socket is bound to it.
    std::memcpy(address.sun_path + 1, abstract.data(), abstract.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstract.size());
    return true;
}

WinCode waitReady(int fd, short events, const PipeWait& wait) {
    using namespace std::chrono;
    const int wake = wait.event != nullptr ? wait.event->wakeDescriptor() : -1;
    // Without a descriptor to wake on, a flag is looked at every step.
    const bool stepped = wait.cancel != nullptr || (wait.event != nullptr && wake < 0);
    for (;;) {
        if (wait.cancel != nullptr && wait.cancel->load()) return winerr::operationAborted;
        if (wait.event != nullptr && wait.event->raised()) return winerr::operationAborted;
        int timeoutMs = stepped ? static_cast<int>(pipePollPeriod.count()) : -1;
        if (wait.deadline) {
            const auto left = ceil<milliseconds>(*wait.deadline - steady_clock::now()).count();
            if (left <= 0) return winerr::waitTimeout;
            timeoutMs = timeoutMs < 0 ? static_cast<int>(std::min<long long>(left, 1 << 30))
                                      : static_cast<int>(std::min<long long>(left, timeoutMs));
        }
        pollfd entries[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int n = ::poll(entries, wake >= 0 ? 2 : 1, timeoutMs);
        if (n < 0) {
            if (errno == EINTR) continue;
            return lastWinCode();
        }
        if (entries[1].revents != 0) return winerr::operationAborted;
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

PipeCancel::PipeCancel() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

PipeCancel::~PipeCancel() {
    if (fd_ >= 0) ::close(fd_);
}

void PipeCancel::raise() {
    flag_ = true;
    if (fd_ >= 0) {
        const std::uint64_t one = 1;
        // A counter already raised stays readable: a failed write changes nothing.
        (void)!::write(fd_, &one, sizeof one);
    }
}

}  // namespace platform
