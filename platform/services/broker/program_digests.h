#pragma once
// The digests of the programs elevations hand over, taken away from the
// broker's loop: a file of up to a gigabyte takes seconds to read, and the
// loop answers every caller meanwhile. Each account has one lane, one file
// read at a time, so an account's large files hold back only its own
// requests. A digest before a start is taken under a read lease; a lease
// that breaks (someone opens the file for writing) stops that digest, and
// its request is cancelled.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_error.h"

namespace platform {

class ProgramDigests {
public:
    enum class Purpose {
        approval,  // the digest the prompt names
        start,     // the digest looked at again, under a lease, before the start
    };
    struct Done {
        std::uint64_t client = 0;
        Purpose purpose = Purpose::approval;
        // success with the digest; for a start sharingViolation (a writer
        // has the file open) or errorCancelled (the lease broke); for either
        // accessDenied when the file could not be read.
        WinCode code = winerr::success;
        std::string digest;
    };

    ProgramDigests();
    ~ProgramDigests();
    // Stops every lane (a digest under way ends within one block) and waits
    // for them; nothing is added after.
    void stop();
    ProgramDigests(const ProgramDigests&) = delete;
    ProgramDigests& operator=(const ProgramDigests&) = delete;

    // Queues the file `fd` (the broker's own description, kept open by the
    // caller until the digest is done) in the lane of `uid`. False when no
    // lane could be started.
    bool add(uid_t uid, std::uint64_t client, Purpose purpose, int fd);
    // The digests done since the last call.
    std::vector<Done> takeDone();
    // Readable while digests are done and not yet taken: the loop polls it.
    int readyDescriptor() const { return ready_; }
    // Requests of `uid` queued or under way.
    std::size_t queued(uid_t uid) const;

private:
    struct Job {
        std::uint64_t client = 0;
        Purpose purpose = Purpose::approval;
        int fd = -1;
    };
    struct Lane {
        std::deque<Job> jobs;
        std::size_t held = 0;  // queued or under way
        std::thread thread;
        bool running = false;
    };
    void runLane(uid_t uid);
    Done work(const Job& job) const;

    mutable std::mutex mutex_;
    std::map<uid_t, Lane> lanes_;
    std::vector<Done> done_;
    std::atomic<bool> stopping_{false};
    int ready_ = -1;  // an eventfd
};

}  // namespace platform
