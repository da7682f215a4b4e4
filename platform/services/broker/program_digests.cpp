/*
 * Takes program digests on background threads, one lane per uid, so one account's large files do
 * not hold up another's. add() queues a job and starts the lane's thread if none runs; the thread
 * works the jobs in order, puts results in done_ and signals the eventfd, after which takeDone()
 * collects them. mutex_ guards the lanes and the results and is not held while a file is read.
 */
#include "platform/services/broker/program_digests.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <system_error>

#include "platform/services/broker/scm_elevation.h"
#include "platform/services/elevation_standin.h"
#include "platform/services/elevation.h"

namespace platform {

ProgramDigests::ProgramDigests() : ready_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ProgramDigests::~ProgramDigests() {
    stop();
    if (ready_ >= 0) ::close(ready_);
}

void ProgramDigests::stop() {
    // Set before the lock is taken, so a digest under way gives up at its next progress call and a
    // later add() is refused.
    stopping_ = true;
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        for (auto& [uid, lane] : lanes_)
            if (lane.thread.joinable()) threads.push_back(std::move(lane.thread));
    }
    // Joined without the lock, because a lane's thread needs it to store its result and leave.
    for (auto& thread : threads) thread.join();
}

bool ProgramDigests::add(uid_t uid, std::uint64_t client, Purpose purpose, int fd) {
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    Lane& lane = lanes_[uid];
    lane.jobs.push_back({client, purpose, fd});
    ++lane.held;
    if (lane.running) return true;
    // A lane whose thread has left is started anew.
    std::thread finished = std::move(lane.thread);
    lane.running = true;
    try {
        // The old thread was moved out first: assigning over a joinable std::thread terminates the
        // process.
        lane.thread = std::thread([this, uid] { runLane(uid); });
    } catch (const std::system_error&) {
        lane.running = false;
        lane.jobs.pop_back();
        --lane.held;
        lock.unlock();
        if (finished.joinable()) finished.join();
        return false;
    }
    lock.unlock();
    if (finished.joinable()) finished.join();
    return true;
}

void ProgramDigests::runLane(uid_t uid) {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            Lane& lane = lanes_[uid];
            // Decided under the lock add() takes, so a new job is either seen here or finds
            // running false and starts a thread.
            if (lane.jobs.empty() || stopping_) {
                lane.running = false;
                return;
            }
            job = lane.jobs.front();
            lane.jobs.pop_front();
        }
        Done done = work(job);
        {
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(done));
            // Lowered only now, so queued() also counts the job being worked on.
            --lanes_[uid].held;
        }
        const std::uint64_t one = 1;
        ssize_t written = ::write(ready_, &one, sizeof one);
        (void)written;
    }
}

ProgramDigests::Done ProgramDigests::work(const Job& job) const {
    Done done{job.client, job.purpose, winerr::success, {}};
    // The file's size was looked at before it was queued; one that grew
    // past the bound since is read no further than that.
    bool tooLarge = false;
    const auto goOn = [&](std::uint64_t read) {
        tooLarge = read > scmelevation::largestElevatedProgram;
        return !tooLarge && !stopping_.load();
    };
    if (job.purpose == Purpose::approval) {
        done.digest = programDigest(job.fd, goOn);
        if (done.digest.empty()) done.code = tooLarge ? errorBadExeFormat : winerr::accessDenied;
        return done;
    }
    // No writer may open the file between this look at its bytes and their
    // start: a read lease is had only while nobody writes it, and an open
    // for writing breaks it (its signal is the broker's own, handled).
    if (::fcntl(job.fd, F_SETLEASE, F_RDLCK) != 0) {
        done.code = errno == EAGAIN ? winerr::sharingViolation : lastWinCode();
        return done;
    }
    bool broken = false;
    done.digest = programDigest(job.fd, [&](std::uint64_t read) {
        broken = ::fcntl(job.fd, F_GETLEASE) != F_RDLCK;
        return !broken && goOn(read);
    });
    if (broken || done.digest.empty()) {
        ::fcntl(job.fd, F_SETLEASE, F_UNLCK);
        done.code = broken ? errorCancelled : tooLarge ? errorBadExeFormat : winerr::accessDenied;
        done.digest.clear();
    }
    return done;
}

std::vector<ProgramDigests::Done> ProgramDigests::takeDone() {
    std::uint64_t count = 0;
    // The counter is cleared before the results are taken: one added in between signals again,
    // where the reverse order could lose its wake-up.
    ssize_t read = ::read(ready_, &count, sizeof count);
    (void)read;
    std::lock_guard lock(mutex_);
    std::vector<Done> taken = std::move(done_);
    done_.clear();
    return taken;
}

std::size_t ProgramDigests::queued(uid_t uid) const {
    std::lock_guard lock(mutex_);
    const auto it = lanes_.find(uid);
    return it == lanes_.end() ? 0 : it->second.held;
}

}  // namespace platform
