// The child runner: posix_spawn into a new process group, one merged output
// pipe, and a poll loop that also watches the child through a pidfd so the
// runner returns the moment the child ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"

extern char** environ;

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return fd_; }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool looksLikeWindowsPath(const std::string& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

// A Windows-form path goes through the drive map; anything else is a host path.
std::optional<std::string> hostPathOf(const std::string& path) {
    if (!looksLikeWindowsPath(path)) return path;
    auto host = toHostPath(path);
    if (!host) return std::nullopt;
    return host->string();
}

// Our environment with the extra variables added, a same-named one replaced.
std::vector<std::string> childEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> list;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string_view item(*e);
        const std::string_view name = item.substr(0, item.find('='));
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const auto& v) { return v.first == name; });
        if (!replaced) list.emplace_back(item);
    }
    for (const auto& [name, value] : extra) list.push_back(name + "=" + value);
    return list;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// Reads what the pipe holds now, keeping up to the limit. False at end of
// file or on a read error (nothing more will come).
bool drain(int fd, std::string& output, std::size_t limit) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t room = limit > output.size() ? limit - output.size() : 0;
            output.append(buffer, std::min(room, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

// Reaps the child; true when it has ended. statusKnown stays false when the
// child was reaped elsewhere (SIGCHLD ignored, another waitpid(-1)).
bool reap(pid_t pid, bool block, int& status, bool& statusKnown) {
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, block ? 0 : WNOHANG);
        if (r == pid) {
            statusKnown = true;
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        return r < 0;
    }
}

}  // namespace

ChildOutcome runChild(const ChildOptions& options) {
    ChildOutcome outcome;
    const auto program = hostPathOf(options.program);
    if (!program || program->empty()) {
        outcome.startError = winerr::pathNotFound;
        return outcome;
    }
    std::optional<std::string> folder;
    if (!options.workingFolder.empty()) {
        folder = hostPathOf(options.workingFolder);
        if (!folder) {
            outcome.startError = winerr::directory;
            return outcome;
        }
    }

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        outcome.startError = lastWinCode();
        return outcome;
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    std::vector<std::string> argTexts{*program};
    argTexts.insert(argTexts.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> envTexts = childEnvironment(options.environment);
    std::vector<char*> argv = pointers(argTexts);
    std::vector<char*> envp = pointers(envTexts);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDERR_FILENO);
    if (folder) ::posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
    // Own process group, so a kill reaches whatever the child started; signal
    // mask and handlers back to defaults whatever the caller set.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int spawnError = ::posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    writeEnd.reset();
    if (spawnError != 0) {
        outcome.startError = winCodeFromErrno(spawnError);
        return outcome;
    }
    outcome.started = true;
    outcome.pid = static_cast<ProcessId>(pid);

    Descriptor pidfd(openPidfd(pid));
    const auto deadline = Clock::now() + options.timeout;
    const auto period = std::max(options.pollPeriod, std::chrono::milliseconds(1));
    bool pipeOpen = true;
    int status = 0;
    bool statusKnown = false;
    bool ended = false;
    while (!ended) {
        const auto now = Clock::now();
        if (now >= deadline) {
            outcome.timedOut = true;
            break;
        }
        if (options.cancelled && options.cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                          std::chrono::milliseconds(1);
        const int waitMs = static_cast<int>(std::min(period, left).count());
        pollfd watched[2];
        nfds_t count = 0;
        if (pipeOpen) watched[count++] = {readEnd.get(), POLLIN, 0};
        if (pidfd.get() >= 0) watched[count++] = {pidfd.get(), POLLIN, 0};
        if (count == 0) {
            // No pidfd and the pipe is closed: only the period paces the wait.
            ::poll(nullptr, 0, waitMs);
        } else if (::poll(watched, count, waitMs) < 0 && errno != EINTR) {
            ::poll(nullptr, 0, waitMs);
        }
        if (pipeOpen) pipeOpen = drain(readEnd.get(), outcome.output, options.outputLimit);
        ended = reap(pid, false, status, statusKnown);
    }

    if (!ended) {
        // The child is unreaped here, so its id (and group id) cannot have
        // been handed to another process yet.
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        reap(pid, true, status, statusKnown);
        outcome.killed = true;
    }
    // What the child wrote before it ended; a grandchild that keeps the pipe
    // open is not waited for.
    if (pipeOpen) drain(readEnd.get(), outcome.output, options.outputLimit);

    if (outcome.killed) {
        outcome.exitCode = -1;
        outcome.signalNumber = SIGKILL;
    } else if (!statusKnown) {
        outcome.exitCode = -1;
    } else if (WIFEXITED(status)) {
        outcome.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.exitCode = exitCodeSignalled;
        outcome.signalNumber = WTERMSIG(status);
    }
    return outcome;
}

}  // namespace platform
