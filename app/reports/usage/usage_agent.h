#pragma once
// What the usage statistics ask of the agent over the local request
// protocol: its plug-in and offline counts (request 28, "usage/1 ..."), the
// short usage token of the account circuit (request 29, answered "pending"
// until the agent has it), and the merge of the counts into the held days
// up to an acknowledged day, so that no day is counted twice.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/reports/usage/usage_day_record.h"
#include "common/tvrc/tvrc_types.h"
#include "common/usage/usage_counts.h"

namespace torva::nexory::usage {

// The application's own version; agents from it, or else from 1.0.48, count
// plug-in use and hand out usage tokens.
inline constexpr const char* applicationVersion = "1.0.64";
bool agentCanCount(const std::string& agentVersion);

// The agent as the usage statistics reach it: the TVRC client, a steady
// clock and a pause. Tests hand in their own.
struct AgentLine {
    std::function<Reply(MessageType, std::vector<std::uint8_t>, int timeoutMs, const std::atomic<bool>* cancel)> request;
    std::function<std::int64_t()> steadyMs;
    std::function<void(int ms)> pause;
};
AgentLine realAgent();

struct AgentAnswer {
    int status = 1;    // 0 not asked (agent too old), 1 failed, 2 counts given
    std::string text;  // the usage/1 text with status 2
};

struct TokenAnswer {
    int status = 1;       // 0 token received, 1 failed, 2 the store takes no usage statistics
    std::string token;    // wiped when dropped
    std::string account;  // the account the agent holds the token for
    std::string error;    // for the log

    TokenAnswer() = default;
    TokenAnswer(const TokenAnswer&) = delete;
    TokenAnswer& operator=(const TokenAnswer&) = delete;
    // Moved only, never copied; the program's answers arrive in place: the
    // moves are a seam only tests use.
    TokenAnswer(TokenAnswer&& other) noexcept;
    TokenAnswer& operator=(TokenAnswer&& other) noexcept;
    ~TokenAnswer();
};

// "usage/1 clear", or "usage/1 read " and the day key (or "-").
std::string agentCommand(bool clear, const std::string& since);

// Only the first failure of the process is logged.
AgentAnswer agentCounts(const std::string& agentVersion, const std::string& command, const AgentLine& line,
                        const std::function<void(const std::string&)>& log);

// Asks every 500 ms while the agent answers pending, for at most 30 s or
// until the cancel flag is set.
TokenAnswer agentToken(const std::string& agentVersion, const std::atomic<bool>* cancel, const AgentLine& line);

// Merges the counted days after `since` up to the new acknowledged day,
// which it returns.
std::string mergeAgentCounts(Days& days, const ::usage::DayMap& counts, const std::string& today,
                             const std::string& since, const std::string& agentDay);

}  // namespace torva::nexory::usage
