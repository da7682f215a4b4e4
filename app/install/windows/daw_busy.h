#pragma once
// Whether a host application (a DAW) may hold one of the maker's plug-ins
// right now: a running program with a DAW's name, or the agent's count of
// hosts with a plug-in open. An agent that runs but does not answer counts
// as busy until it has been silent for a whole day; the moment its silence
// began is kept across launches ("agent-silent-since").
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace torva::nexory {

inline constexpr std::int64_t silentAgentLimitSeconds = 86400;

struct AgentAnswer {
    // 0 a count, 1 an answer without a usable count, 2 no answer, 3 not
    // waited for: the operation that asked was cancelled meanwhile.
    int kind = 2;
    int count = 0;  // meaningful for kind 0
};

struct DawDecision {
    bool busy = false;
    // Busy only because the agent runs and stays silent: no DAW was seen.
    bool silent = false;
    std::string reason;
};

// The executable name, lower-cased, begins with a known DAW's name
// ("cubase", "ableton live", ...) or is one of the known program files
// ("reaper.exe", "fl64.exe", ...).
bool isDawProcessName(std::string_view exeName);

// A snapshot of the running processes: true at the first whose program
// bears a DAW's name; false when none does or no snapshot can be taken.
bool dawProcessRunning();

// dawProcessRunning, then dawBusy with "(known name)" when one was seen. A
// set `cancelled` ends the wait for the agent's answer.
bool isDawRunning(const std::atomic<bool>* cancelled = nullptr);

// The rule under its mutex; the reason of the decision is kept for
// dawBusyReason. An answer not waited for (kind 3) decides nothing and
// leaves the agent's silence as it was: not busy.
bool dawBusy(const std::string& seenByName, const std::atomic<bool>* cancelled = nullptr);

// The agent's count of hosts with a plug-in open (hostQuery, 1.5 s); kind 3
// when `cancelled` was set before the answer came.
AgentAnswer agentOpenPluginCount(const std::atomic<bool>* cancelled = nullptr);

// The decision of the rule for one answer; `silentSince` (seconds since 1970,
// 0 when the agent is not known to be silent) is read and updated.
DawDecision dawBusyDecision(AgentAnswer answer, bool agentRunning, std::int64_t& silentSince, std::int64_t now);

// Digits with spaces and line ends skipped anywhere; any other character,
// more than 12 digits or none give 0.
std::int64_t parseSilentSince(std::string_view text);

// The reason of the last decision (only read between decisions).
std::string& dawBusyReason();
// Whether the last busy decision came only from the agent's silence.
bool dawBusySilent();

// What the rule asks of the computer beside the hooks, replaceable so tests
// drive it with their own answers and clock; an empty function is the real one.
struct DawRuleSeams {
    std::function<AgentAnswer()> agentAnswer;
    std::function<std::int64_t()> now;  // seconds since 1970 UTC
};
DawRuleSeams& dawRuleSeams();

}  // namespace torva::nexory
