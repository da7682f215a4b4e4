#pragma once
// Closing what callers hand the broker without the loop ever waiting.
// Closing a descriptor can take as long as its object makes it: the last
// close of a socket that lingers over unsent data waits out the linger, and
// closing a connection releases whatever is still in flight in it, sockets
// holding sockets as deep as the host lets a caller nest them. The host
// waits out no linger for a task that is leaving, so the last references
// are dropped by a short-lived thread: it takes a private copy of the
// descriptor table, the loop then closes its own copies at once (never the
// last ones), and the thread leaves, releasing everything as a leaving task.
// Nothing is followed or taken out of a connection, so nothing of a
// caller's lands in the broker's table on the way; what waits for the next
// release is counted in descriptors per caller's uid, toward its bound.
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <vector>

namespace platform {

class DeferredCloses {
public:
    DeferredCloses() = default;
    ~DeferredCloses();
    DeferredCloses(const DeferredCloses&) = delete;
    DeferredCloses& operator=(const DeferredCloses&) = delete;

    // Closes descriptors a caller of `uid` handed over: a plain file at
    // once, anything else at the next release.
    void close(uid_t uid, std::vector<int> descriptors);
    // Closes a caller's connection, with what it still carries, at the next release.
    void closeConnection(uid_t uid, int connection);
    // The descriptors of `uid` waiting for the next release.
    std::size_t pending(uid_t uid) const;
    // Releases everything waiting; the loop calls it once per pass (and it
    // runs by itself once many wait).
    void release();

private:
    void add(uid_t uid, int fd);

    std::vector<int> waiting_;
    std::map<uid_t, std::size_t> waitingOf_;
};

}  // namespace platform
