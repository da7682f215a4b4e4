#pragma once
// Named locks of the machine that only elevated administrators can reach:
// the stand-in for a mutex in a private namespace whose boundary holds the
// Administrators group at High integrity.
//
// A lock is an exclusive flock on "locks/<namespace>/<name>.lock" in the
// machine root. The folder "locks" belongs to root with mode 0700, so any
// other process cannot open (or create) the lock at all: "no mutex", told
// apart from "held by someone else". A lock whose holder died is released by
// the host; the next taker sees the dead holder's process id in the file and
// reports the lock abandoned (acquired all the same).
#include <chrono>
#include <functional>
#include <string_view>

namespace platform {

class MachineLock {
public:
    enum class State {
        none,       // the lock could not be created or opened
        busy,       // it exists and another holder kept it for the whole wait
        acquired,
        abandoned,  // acquired; its previous holder ended without releasing it
    };

    // How the wait sleeps between tries (tests may hand in their own).
    using Sleep = std::function<void(std::chrono::milliseconds)>;

    MachineLock() = default;
    // Creates or opens the lock and waits for it up to `wait`; names are
    // letters, digits, ".", "_" and "-".
    MachineLock(std::string_view space, std::string_view name, std::chrono::milliseconds wait, Sleep sleep = {});
    ~MachineLock();
    // Moves: a seam only tests use (the updater's lock is held where it is taken).
    MachineLock(MachineLock&& other) noexcept;
    MachineLock& operator=(MachineLock&& other) noexcept;
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

    State state() const noexcept { return state_; }
    bool exists() const noexcept { return fd_ >= 0; }
    bool held() const noexcept { return state_ == State::acquired || state_ == State::abandoned; }
    void release() noexcept;

private:
    int fd_ = -1;
    State state_ = State::none;
};

}  // namespace platform
