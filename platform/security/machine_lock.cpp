/*
 * Gives processes an exclusive named lock through flock on a file in a private folder. The
 * constructor does all the work: it checks the names, opens the folders step by step, then polls
 * until it gets the lock or time runs out, leaving the outcome in state_. The pid written into the
 * file while the lock is held, and cleared by release, lets the next taker notice a holder that
 * died.
 */
#include "platform/security/machine_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/base/host_state_file.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds pollPeriod{10};

// Without a slash a name cannot leave its folder; the two dot names pass the character test and
// need their own check. The limit of 200 leaves room for ".lock" within the usual 255-byte file
// name.
bool validName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name == "." || name == "..") return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// An empty file, a failed read or text without a number all give 0, meaning no earlier holder. One
// byte stays unread so that the text ends in a zero.
long previousHolder(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    return std::strtol(text, nullptr, 10);
}

void recordHolder(int fd) {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) < 0) {
        // the holder's id is only a hint for the next taker
    }
}

}  // namespace

MachineLock::MachineLock(std::string_view space, std::string_view name, std::chrono::milliseconds wait, Sleep sleep) {
    if (!validName(space) || !validName(name)) return;
    const auto root = machineRoot();
    if (root.empty()) return;
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return;
    const int locks = hoststate::openPrivateFolder(rootFd, "locks");
    ::close(rootFd);
    if (locks < 0) return;
    const int spaceFd = hoststate::openPrivateFolder(locks, std::string(space).c_str());
    ::close(locks);
    if (spaceFd < 0) return;
    const std::string file = std::string(name) + ".lock";
    // Close-on-exec matters for the lock itself: a started program that inherited the descriptor
    // would keep the flock alive.
    fd_ = ::openat(spaceFd, file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    ::close(spaceFd);
    if (fd_ < 0) return;

    if (!sleep) sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    const auto deadline = std::chrono::steady_clock::now() + wait;
    state_ = State::busy;
    for (;;) {
        // The try comes before the deadline check, so a wait of zero still makes one attempt.
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            const long before = previousHolder(fd_);
            // Example: the file holds 4711 and no such process lives, so its holder never reached
            // release.
            const bool abandoned = before > 0 && before != ::getpid() && !processAlive(static_cast<ProcessId>(before));
            recordHolder(fd_);
            state_ = abandoned ? State::abandoned : State::acquired;
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return;
        // The cast drops fractions, so the added millisecond avoids sleeps of zero: 4.6 ms left
        // sleeps 5 ms, then tries once more.
        sleep(std::min(pollPeriod, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                       std::chrono::milliseconds(1)));
    }
}

MachineLock::~MachineLock() {
    // Closing alone would drop the flock but leave the pid behind, and a later taker could report
    // the lock abandoned.
    release();
    if (fd_ >= 0) ::close(fd_);
}

MachineLock::MachineLock(MachineLock&& other) noexcept : fd_(other.fd_), state_(other.state_) {
    other.fd_ = -1;
    other.state_ = State::none;
}

MachineLock& MachineLock::operator=(MachineLock&& other) noexcept {
    if (this != &other) {
        release();
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        state_ = other.state_;
        other.fd_ = -1;
        other.state_ = State::none;
    }
    return *this;
}

void MachineLock::release() noexcept {
    // The pid is cleared while the lock is still held; after the unlock this could wipe the next
    // holder's pid. The descriptor stays open until destruction or move assignment.
    if (fd_ >= 0 && held()) {
        if (::ftruncate(fd_, 0) != 0) {
            // a stale holder id only makes the next taker call the lock abandoned
        }
        ::flock(fd_, LOCK_UN);
        state_ = State::busy;
    }
}

}  // namespace platform
