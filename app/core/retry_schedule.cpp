/*
 * Works out when the next reading is due from times the caller passes in. plan sets an attempt,
 * restart records a complete reading and clears that attempt, and isDue and dueAt read the same
 * fields. While next is not 0, the planned attempt replaces the periodic one. isDue and dueAt hold
 * the same limits, so change them together.
 */
#include "app/core/retry_schedule.h"

#include <algorithm>

#include <sodium.h>

namespace torva::nexory {

namespace {

std::int64_t draw(const RetrySchedule& s, std::int64_t bound) {
    // The clamp keeps a source that strays outside [0, bound) from shifting a plan.
    if (!s.random || bound <= 0) return 0;
    return std::clamp<std::int64_t>(s.random(bound), 0, bound - 1);
}

constexpr std::int64_t quickDelays[] = {5000, 15000, 60000, 300000};
constexpr std::int64_t backOffDelays[] = {30000, 60000, 120000, 300000};
constexpr std::int64_t longestDelay = 300000;

}  // namespace

void RetrySchedule::plan(std::int64_t now, bool backOff, std::int64_t storeWaitMs) {
    std::int64_t delay;
    if (backOff) {
        quickCount = 0;
        delay = backOffDelays[std::min(backOffCount, 3)] + draw(*this, 10000);
        ++backOffCount;
    } else {
        backOffCount = 0;
        delay = quickDelays[std::min(quickCount, 3)];
        ++quickCount;
    }
    // A first quick plan waits 5000 ms. If the store asks for 20000, next becomes now + 20000 and
    // storeWait is set; if it asks for 3000, nothing changes.
    const std::int64_t asked = std::clamp<std::int64_t>(storeWaitMs, 0, longestDelay);
    storeWait = asked > delay;
    next = now + std::max(delay, asked);
    lastBackOff = backOff;
    plannedAt = now;
}

void RetrySchedule::restart(std::int64_t now) {
    base = now;
    next = 0;
    storeWait = false;
    quickCount = backOffCount = 0;
    jitter = draw(*this, 60000);
}

bool RetrySchedule::isDue(std::int64_t now, bool showing, bool woke) const {
    if (next != 0) {
        const std::int64_t d = now - plannedAt;
        if (d < 0) return true;  // the clock went back
        if (showing) return now >= next || (woke && !lastBackOff && !storeWait && d > 30000);
        return now >= next && d >= 900000;
    }
    // Without a usable base the elapsed time is set far above both periodic limits, so a reading
    // is due at once.
    const std::int64_t elapsed = base != 0 && now >= base ? now - base : 31536000000LL;
    if (woke && elapsed > 30000) return true;
    return elapsed > jitter + (showing ? 900000 : 14400000);
}

std::int64_t RetrySchedule::dueAt(std::int64_t now, bool showing) const {
    if (next != 0) {
        if (now < plannedAt) return now;
        return std::max(now, showing ? next : std::max(next, plannedAt + 900000));
    }
    if (base == 0 || now < base) return now;
    // The 1 is needed because isDue asks for more than the limit, not the limit itself.
    return std::max(now, base + jitter + (showing ? 900000 : 14400000) + 1);
}

void RetrySchedule::reset() {
    quickCount = backOffCount = 0;
    base = next = plannedAt = jitter = 0;
    lastBackOff = storeWait = false;
}

std::function<std::int64_t(std::int64_t)> systemRandom() {
    return [](std::int64_t bound) -> std::int64_t {
        if (bound <= 0 || sodium_init() < 0) return 0;
        return static_cast<std::int64_t>(randombytes_uniform(static_cast<std::uint32_t>(bound)));
    };
}

}  // namespace torva::nexory
