#pragma once
// The service manager's answer to a service whose process ended without
// reporting SERVICE_STOPPED (a crash, a kill): its failure actions, as the
// Windows service manager plays them. Each failure counts; the count goes
// back to zero when a failure comes longer than the reset period after the
// one before (never with INFINITE); the action of failure n is the n-th of
// the list, the last one for every failure past the list's end. Only
// restarts are played (a reboot or a command does nothing here).
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/services/service_manager.h"

namespace platform {

class FailureCount {
public:
    using Clock = std::chrono::steady_clock;

    // The delay of the restart this failure asks for; none when its action
    // is not a restart. `divisor` shortens every delay and the reset period
    // (the broker's option for tests; 1 plays them as configured).
    std::optional<std::chrono::milliseconds> failed(const FailureActions& actions, Clock::time_point now,
                                                    std::uint32_t divisor);

    int count() const { return count_; }

private:
    int count_ = 0;
    std::optional<Clock::time_point> last_;
};

}  // namespace platform
