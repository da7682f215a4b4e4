/*
 * Decides whether an operation must wait for a music program. isDawRunning looks for a known
 * program name among the running processes, then passes the result to dawBusy, which asks the
 * agent only when no name was seen. dawBusyDecision turns the agent's answer, the state of its
 * process and the clock into a decision, and moves the moment the silence began. That moment, the
 * last reason and the silent flag outlive a call as function statics, and the hooks can keep the
 * moment elsewhere too.
 */
#include "app/install/windows/daw_busy.h"

#include <array>
#include <chrono>
#include <mutex>

#include "app/core/agent_request.h"
#include "app/core/service_hooks.h"
#include "platform/processes/process.h"

namespace torva::nexory {
namespace {

// The reason texts in dawBusyDecision spell this out as "1.5 s", so the two change together.
constexpr int hostQueryTimeoutMs = 1500;
// Twelve digits stay below 10^12, so the multiplication in parseSilentSince cannot overflow 64
// bits.
constexpr std::size_t silentSinceDigits = 12;

// Both tables are written in lower case because isDawProcessName lowers only the name it is given.
// The prefixes let version and edition suffixes through: "Ableton Live 12 Suite.exe" matches
// "ableton live".
constexpr std::array<std::string_view, 6> dawPrefixes = {"ableton live", "cubase",        "nuendo",
                                                         "studio one",   "bitwig studio", "pro tools"};
constexpr std::array<std::string_view, 6> dawPrograms = {"protools.exe", "reaper.exe", "fl64.exe",
                                                         "fl.exe",       "reason.exe", "live.exe"};

// Not recursive, and held by dawBusy during the agent request and the hook calls: a hook that
// calls dawBusy or dawBusySilent on the same thread would deadlock.
std::mutex& ruleMutex() {
    static std::mutex mutex;
    return mutex;
}

// Used when no reading hook is set; updated after every decision.
std::int64_t& memorySilentSince() {
    static std::int64_t value = 0;
    return value;
}

bool& lastBusySilent() {
    static bool value = false;
    return value;
}

std::int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Six digits at most keep the value at 999999 or below, so the std::stoi that follows can neither
// throw nor overflow.
bool isCountText(const std::string& code) {
    if (code.empty() || code.size() > 6) return false;
    for (const char c : code)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool isDawProcessName(std::string_view exeName) {
    std::string lower(exeName);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto prefix : dawPrefixes)
        if (lower.starts_with(prefix)) return true;
    for (const auto program : dawPrograms)
        if (lower == program) return true;
    return false;
}

bool dawProcessRunning() {
    for (const auto& process : platform::processList())
        if (isDawProcessName(process.exeName)) return true;
    return false;
}

// The process list is read before dawBusy takes the mutex, so only the agent's part of the
// question is serialised.
bool isDawRunning(const std::atomic<bool>* cancelled) {
    return dawBusy(dawProcessRunning() ? "(known name)" : "", cancelled);
}

AgentAnswer agentOpenPluginCount(const std::atomic<bool>* cancelled) {
    if (const auto& seam = dawRuleSeams().agentAnswer) return seam();
    Reply reply = agentRequest(MessageType::hostQuery, {}, hostQueryTimeoutMs, cancelled);
    AgentAnswer answer;
    // Tested before the timeout case: a cancelled wait must not pass for an agent that gave no
    // answer, which would start its silence. A reply that came through in spite of the
    // cancellation is still used.
    if (cancelled != nullptr && cancelled->load() && reply.status != ReplyStatus::ok) {
        answer.kind = 3;
    } else if (reply.status == ReplyStatus::ok) {
        answer.kind = isCountText(reply.code) ? 0 : 1;
        if (answer.kind == 0) answer.count = std::stoi(reply.code);
    } else if (reply.status == ReplyStatus::timeout || reply.status == ReplyStatus::agentMissing) {
        // Only these two statuses mean silence. Other failures become kind 1, which the rule
        // treats as an answer without a count.
        answer.kind = 2;
    } else {
        answer.kind = 1;
    }
    tvrc::wipeBytes(reply.payload);
    return answer;
}

// Kinds 0 and 1 end a silence, as does an agent that does not run; only a running agent without an
// answer starts or continues one. Kind 3 has no branch here, so callers must deal with it first,
// as dawBusy does.
DawDecision dawBusyDecision(AgentAnswer answer, bool agentRunning, std::int64_t& silentSince, std::int64_t now) {
    DawDecision decision;
    if (answer.kind == 0) {
        silentSince = 0;
        if (answer.count > 0) {
            decision.busy = true;
            decision.reason = "agent: " + std::to_string(answer.count) + " program(s) with a Harbelle plugin open";
        }
        return decision;
    }
    if (answer.kind == 1) {
        silentSince = 0;
        decision.reason = "agent: answered without saying which programs opened a plugin (older agent), taken as none";
        return decision;
    }
    if (!agentRunning) {
        silentSince = 0;
        decision.reason = "agent: no answer in 1.5 s and its process does not run: no plugin can depend on it";
        return decision;
    }
    // A clock set back before the start of the silence starts it again.
    if (silentSince <= 0 || silentSince > now) silentSince = now;
    // With silentSince 1000 and now 4600 the silence is 3600 s, told as 60 min, and the result is
    // busy. At now 87400 it reaches 86400 s, which is no longer below the limit, so the result is
    // not busy. silentSince stays as it is, so later calls give the same until something resets
    // it.
    const std::int64_t silence = now - silentSince;
    const std::string minutes = std::to_string(silence / 60);
    if (silence < silentAgentLimitSeconds) {
        decision.busy = true;
        decision.silent = true;
        decision.reason = "agent: running but no answer in 1.5 s (silent for " + minutes +
                          " min): a plugin may be open, waiting";
    } else {
        decision.reason = "agent: running but silent for " + minutes + " min (24 h or more): replaced anyway";
    }
    return decision;
}

std::int64_t parseSilentSince(std::string_view text) {
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\r' || c == '\n') continue;
        if (c < '0' || c > '9' || ++digits > silentSinceDigits) return 0;
        value = value * 10 + (c - '0');
    }
    return digits == 0 ? 0 : value;
}

bool dawBusy(const std::string& seenByName, const std::atomic<bool>* cancelled) {
    std::lock_guard lock(ruleMutex());
    // A program seen by name settles the matter without asking the agent, and the stored start of
    // the silence is left untouched.
    if (!seenByName.empty()) {
        dawBusyReason() = "DAW seen by name " + seenByName;
        lastBusySilent() = false;
        return true;
    }
    const AgentAnswer answer = agentOpenPluginCount(cancelled);
    if (answer.kind == 3) {
        dawBusyReason() = "agent: not waited for, the operation was cancelled";
        lastBusySilent() = false;
        return false;
    }
    const auto& hooks = busyRuleHooks();
    // The reading hook wins over the value in memory, which lets a silence begun in an earlier
    // launch go on counting.
    const std::int64_t before = hooks.readSilentSince ? parseSilentSince(hooks.readSilentSince()) : memorySilentSince();
    bool agentRunning = true;
    // Asked only when no answer came, since the other kinds ignore it. Without the hook the agent
    // is taken as running, the cautious choice.
    if (answer.kind == 2 && hooks.agentServiceRunning) agentRunning = hooks.agentServiceRunning();
    const std::int64_t now = dawRuleSeams().now ? dawRuleSeams().now() : systemNow();
    std::int64_t after = before;
    const DawDecision decision = dawBusyDecision(answer, agentRunning, after, now);
    memorySilentSince() = after;
    lastBusySilent() = decision.busy && decision.silent;
    // Written only on a change, so repeated questions during one silence cause a single write. A
    // finished silence is stored as an empty text, which parseSilentSince reads back as 0.
    if (after != before && hooks.writeSilentSince) hooks.writeSilentSince(after <= 0 ? std::string() : std::to_string(after));
    dawBusyReason() = decision.reason.empty() ? "no program with a Harbelle plugin open, per the agent" : decision.reason;
    // A count is never logged.
    if (!decision.reason.empty() && answer.kind != 0 && hooks.log) hooks.log(decision.reason);
    return decision.busy;
}

bool dawBusySilent() {
    std::lock_guard lock(ruleMutex());
    return lastBusySilent();
}

std::string& dawBusyReason() {
    static std::string reason;
    return reason;
}

DawRuleSeams& dawRuleSeams() {
    static DawRuleSeams seams;
    return seams;
}

}  // namespace torva::nexory
