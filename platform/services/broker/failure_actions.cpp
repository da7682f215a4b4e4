/*
 * Counts a service's failures and turns each one into a restart delay or into none, with the times
 * shortened by the divisor.
 */
#include "platform/services/broker/failure_actions.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::uint32_t infinite = 0xFFFFFFFFu;

}  // namespace

std::optional<std::chrono::milliseconds> FailureCount::failed(const FailureActions& actions, Clock::time_point now,
                                                              std::uint32_t divisor) {
    const std::uint32_t by = divisor == 0 ? 1 : divisor;
    if (last_ && actions.resetPeriodSeconds != infinite) {
        // Widened to 64 bits before the multiplication: 5,000,000 seconds times 1000 would
        // overflow 32 bits.
        const auto reset = std::chrono::milliseconds(std::uint64_t{actions.resetPeriodSeconds} * 1000 / by);
        if (now - *last_ > reset) count_ = 0;
    }
    last_ = now;
    ++count_;
    if (actions.actions.empty()) return std::nullopt;
    // With three actions, failure 1 takes index 0 and failure 5 stays at index 2.
    const std::size_t index = std::min<std::size_t>(static_cast<std::size_t>(count_) - 1, actions.actions.size() - 1);
    const FailureAction& action = actions.actions[index];
    if (action.type != svc::actionRestart) return std::nullopt;
    return std::chrono::milliseconds(action.delayMs / by);
}

}  // namespace platform
