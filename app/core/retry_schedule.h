#pragma once
// When the main panel reads the account again: quick plans after a failed
// reading (5 s, 15 s, 60 s, then 5 min), back-off plans after the agent said
// it was asked too often (30 s, 60 s, 120 s, then 5 min, each plus up to
// 10 s at random), and after a complete reading a periodic one 15 min (4 h
// while hidden) plus a random jitter below 1 min later, or at once on a
// wake more than 30 s after it. When the store said how long to wait
// (Retry-After), the planned attempt comes no sooner than that, within the
// schedule's longest delay (5 min), and a wake does not bring it forward.
// Times are system-clock milliseconds.
#include <cstdint>
#include <functional>

namespace torva::nexory {

struct RetrySchedule {
    // A uniform integer in [0, bound); 0 when empty.
    std::function<std::int64_t(std::int64_t bound)> random;
    std::int32_t quickCount = 0;
    std::int32_t backOffCount = 0;
    std::int64_t base = 0;       // the last complete reading (0 = none)
    std::int64_t next = 0;       // the planned attempt (0 = none)
    std::int64_t plannedAt = 0;
    std::int64_t jitter = 0;
    bool lastBackOff = false;
    bool storeWait = false;  // the planned attempt waits as the store asked

    // `storeWaitMs`: the wait the store asked for, 0 when none.
    void plan(std::int64_t now, bool backOff, std::int64_t storeWaitMs = 0);
    void restart(std::int64_t now);
    bool isDue(std::int64_t now, bool showing, bool woke) const;
    // The first moment from `now` at which isDue(…, showing, false) holds:
    // what a timer waits for when no wake comes.
    std::int64_t dueAt(std::int64_t now, bool showing) const;
    // Back to the start; the random source stays.
    void reset();
};

// The system's random source for a schedule.
std::function<std::int64_t(std::int64_t)> systemRandom();

}  // namespace torva::nexory
