#include "platform/services/broker/deferred_closes.h"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Once this many wait, they are released without waiting for the pass's end.
constexpr std::size_t releaseAt = 64;

bool plainFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The thread's side of one release: it has its copy of the table, and it
// may leave once the loop has closed its own.
struct Handshake {
    std::mutex mutex;
    std::condition_variable changed;
    bool copied = false;
    bool mayLeave = false;
};

}  // namespace

DeferredCloses::~DeferredCloses() { release(); }

void DeferredCloses::close(uid_t uid, std::vector<int> descriptors) {
    for (const int fd : descriptors) {
        if (fd < 0) continue;
        if (plainFile(fd))
            ::close(fd);  // a plain file never waits, and its caller may remove it once answered
        else
            add(uid, fd);
    }
}

void DeferredCloses::closeConnection(uid_t uid, int connection) {
    if (connection >= 0) add(uid, connection);
}

void DeferredCloses::add(uid_t uid, int fd) {
    waiting_.push_back(fd);
    ++waitingOf_[uid];
    if (waiting_.size() >= releaseAt) release();
}

std::size_t DeferredCloses::pending(uid_t uid) const {
    const auto it = waitingOf_.find(uid);
    return it == waitingOf_.end() ? 0 : it->second;
}

void DeferredCloses::release() {
    if (waiting_.empty()) return;
    std::vector<int> batch;
    batch.swap(waiting_);
    waitingOf_.clear();
    auto handshake = std::make_shared<Handshake>();
    bool copied = false;
    try {
        std::thread([handshake] {
            // A table of its own: what it holds now is dropped as it leaves.
            const bool own = ::unshare(CLONE_FILES) == 0;
            std::unique_lock lock(handshake->mutex);
            handshake->copied = own;
            handshake->mayLeave = !own;
            handshake->changed.notify_all();
            handshake->changed.wait(lock, [&] { return handshake->mayLeave; });
        }).detach();
        std::unique_lock lock(handshake->mutex);
        handshake->changed.wait(lock, [&] { return handshake->copied || handshake->mayLeave; });
        copied = handshake->copied;
    } catch (...) {
        // No thread to be had: closed here, the one wait the loop cannot avoid then.
    }
    for (const int fd : batch) ::close(fd);
    if (!copied) return;
    const std::lock_guard lock(handshake->mutex);
    handshake->mayLeave = true;
    handshake->changed.notify_all();
}

}  // namespace platform
