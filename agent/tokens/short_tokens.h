#pragma once
// Short-lived support and usage tokens fetched from the store with the
// account's access token and client authentication, on a task thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "agent/base/task_slots.h"
#include "agent/https/tvlic_config.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

struct TokenKind {
    const char* scope;
    const char* unavailableCode;
    const char* unreachableCode;
    const char* rateLimitedCode;
    const char* accountRefusedCode;
    const char* invalidAnswerCode;
    const char* httpCodePrefix;
    bool sendMachineId;
};

extern const TokenKind supportTokenKind;
extern const TokenKind usageTokenKind;

inline constexpr auto tokenResultLifetime = std::chrono::seconds(60);
inline constexpr auto tokenStartWindow = std::chrono::seconds(600);
inline constexpr std::size_t tokenStartsPerWindow = 6;
inline constexpr std::size_t mostSetAsideSlots = 2;

Reply requestSupportToken(const std::string& accessToken);
Reply requestUsageToken(const std::string& accessToken);
Reply requestShortToken(const std::string& accessToken, const std::string& endpointUrl, const TokenKind& kind);
Reply readShortTokenAnswer(const tvlic::HttpResponse& response, std::int64_t now, const TokenKind& kind);

using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

// The task thread's body: the result, or internalError with the
// interrupted code when the task throws, stored under the slot's mutex.
void runShortTokenTask(TaskSlot& slot, const std::function<Reply(const std::string&)>& task,
                       const std::string& interruptedCode, const SteadyClock& clock);

}  // namespace torva::nexory
