#include "platform/services/broker/deferred_closes.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// How deep descriptors in flight inside descriptors are followed (the host
// lets sockets carry sockets only a few levels deep).
constexpr int deepestLevel = 4;
// The most messages taken out of one connection before it is closed.
constexpr int mostQueued = 64;

void quieten(int fd, int level, std::vector<int>& found);

// Takes the messages still queued in a Unix socket out, after shutting it
// for reading so that none comes after them; their descriptors join `found`.
void drain(int fd, int level, std::vector<int>& found) {
    ::shutdown(fd, SHUT_RD);
    std::vector<char> control(CMSG_SPACE(sizeof(int) * 253));
    char byte[512];
    for (int i = 0; i < mostQueued; ++i) {
        iovec part{byte, sizeof byte};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control.data();
        header.msg_controllen = control.size();
        const ssize_t n = ::recvmsg(fd, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) return;
        bool carried = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(0)) continue;
            const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (std::size_t k = 0; k < count; ++k) {
                int inner = -1;
                std::memcpy(&inner, CMSG_DATA(c) + k * sizeof(int), sizeof(int));
                if (inner < 0) continue;
                carried = true;
                quieten(inner, level + 1, found);
                found.push_back(inner);
            }
        }
        if (n == 0 && !carried) return;
    }
}

// Makes a descriptor quick to close where the host allows it.
void quieten(int fd, int level, std::vector<int>& found) {
    struct stat st {};
    if (level > deepestLevel || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
    int domain = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0) return;
    if (domain == AF_UNIX) {
        drain(fd, level, found);
    } else {
        const linger none{0, 0};  // closed in the background, never waited for
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &none, sizeof none);
    }
}

}  // namespace

struct DeferredCloses::State {
    struct Queue {
        std::deque<std::vector<int>> batches;
        bool running = false;
    };
    std::mutex mutex;
    std::map<uid_t, Queue> queues;
};

DeferredCloses::DeferredCloses() : state_(std::make_shared<State>()) {}

// The threads keep the state alive; what they still hold is closed when the broker's process ends.
DeferredCloses::~DeferredCloses() = default;

void DeferredCloses::close(uid_t uid, std::vector<int> descriptors) {
    std::vector<int> found;
    for (const int fd : descriptors) quieten(fd, 1, found);
    descriptors.insert(descriptors.end(), found.begin(), found.end());
    queue(uid, std::move(descriptors));
}

void DeferredCloses::closeConnection(uid_t uid, int connection) {
    std::vector<int> batch;
    drain(connection, 1, batch);
    if (batch.empty()) {
        ::close(connection);  // nothing was in flight in it, nor can come now: quick
        return;
    }
    batch.push_back(connection);
    queue(uid, std::move(batch));
}

void DeferredCloses::queue(uid_t uid, std::vector<int> batch) {
    if (batch.empty()) return;
    const std::lock_guard guard(state_->mutex);
    State::Queue& queue = state_->queues[uid];
    queue.batches.push_back(std::move(batch));
    if (queue.running) return;
    queue.running = true;
    try {
        std::thread([state = state_, uid] {
        for (;;) {
            std::vector<int> batch;
            {
                const std::lock_guard held(state->mutex);
                State::Queue& own = state->queues[uid];
                if (own.batches.empty()) {
                    state->queues.erase(uid);
                    return;
                }
                batch = std::move(own.batches.front());
            }
            for (const int fd : batch) ::close(fd);
            const std::lock_guard held(state->mutex);
            state->queues[uid].batches.pop_front();
        }
        }).detach();
    } catch (...) {
        // No thread to be had: closed here, the one wait the loop cannot avoid then.
        for (const auto& batch : queue.batches)
            for (const int fd : batch) ::close(fd);
        state_->queues.erase(uid);
    }
}

std::size_t DeferredCloses::pending(uid_t uid) const {
    const std::lock_guard guard(state_->mutex);
    const auto it = state_->queues.find(uid);
    return it == state_->queues.end() ? 0 : it->second.batches.size();
}

}  // namespace platform
