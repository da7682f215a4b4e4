#pragma once
// Closing what callers hand the broker, away from its loop. Closing a
// descriptor can take as long as its object makes it (the last close of a
// socket that lingers over unsent data waits out the linger, and closing a
// connection releases the descriptors still in flight in it), and the loop
// must never wait on one caller's object. So each one is first made quick
// to close where the host allows (a network socket's linger switched off, a
// connection shut for reading and the messages still queued in it taken
// out, their descriptors dealt with alike, a few levels deep), and then
// closed on a thread of its caller's uid, in order: one account's closes
// that still take long hold up only its own, and until they are done they
// count toward its connections.
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

class DeferredCloses {
public:
    DeferredCloses();
    ~DeferredCloses();
    DeferredCloses(const DeferredCloses&) = delete;
    DeferredCloses& operator=(const DeferredCloses&) = delete;

    // Closes descriptors a caller of `uid` handed over.
    void close(uid_t uid, std::vector<int> descriptors);
    // Closes a caller's connection, with what it still carries.
    void closeConnection(uid_t uid, int connection);
    // The batches of `uid` not closed yet.
    std::size_t pending(uid_t uid) const;

private:
    void queue(uid_t uid, std::vector<int> batch);

    struct State;
    std::shared_ptr<State> state_;  // shared with the threads, which may outlive the broker's loop
};

}  // namespace platform
