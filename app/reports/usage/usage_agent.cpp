/*
 * Forms the text commands for the agent, sends them through the AgentLine it is given, and turns
 * each Reply into a status with a text or a token. Both requests check the agent's version first
 * and send nothing to an agent that fails it. The counts text is handed back unparsed; once
 * parsed, mergeAgentCounts adds it to the held days and returns the key up to which days are now
 * taken in. Token bytes are wiped where a copy is given up.
 */
#include "app/reports/usage/usage_agent.h"

#include <chrono>
#include <thread>

#include "app/core/agent_request.h"
#include "app/core/usage_day.h"
#include "app/core/version_gate.h"
#include "common/tvrc/tvrc_names.h"
#include "common/tvrc/tvrc_wipe.h"

namespace torva::nexory::usage {
namespace {

constexpr int requestTimeoutMs = 4000;
constexpr std::int64_t pendingLimitMs = 30000;
constexpr int pendingPauseMs = 500;

// Shared by the whole process; exchange in agentCounts lets one thread claim the message when
// several fail at once.
std::atomic<bool> countsFailureLogged{false};

// Decides whether a reply's code may appear in an error text: 1 to 64 capitals, digits or
// underscores, otherwise agentToken puts "-" in its place.
bool isCodeWord(const std::string& code) {
    if (code.empty() || code.size() > 64) return false;
    for (char c : code)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

// Either threshold is enough, so an agent of the application's own version passes whatever
// agentVersionForUsage is set to.
bool agentCanCount(const std::string& agentVersion) {
    return versionAtLeast(agentVersion, applicationVersion) || versionAtLeast(agentVersion, agentVersionForUsage);
}

AgentLine realAgent() {
    AgentLine line;
    line.request = [](MessageType type, std::vector<std::uint8_t> payload, int timeoutMs, const std::atomic<bool>* cancel) {
        return agentRequest(type, std::move(payload), timeoutMs, cancel);
    };
    line.steadyMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    line.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    return line;
}

TokenAnswer::TokenAnswer(TokenAnswer&& other) noexcept
    : status(other.status), token(std::move(other.token)), account(std::move(other.account)), error(std::move(other.error)) {
    // A moved-from string may still hold its characters, as short strings are kept inside the
    // object itself, hence the wipe of the source.
    tvrc::wipeBytes(other.token);
}

TokenAnswer& TokenAnswer::operator=(TokenAnswer&& other) noexcept {
    if (this != &other) {
        // The old token is wiped before the assignment, which would otherwise release or overwrite
        // its buffer unwiped. Without the self-assignment test this wipe would destroy the token
        // to be kept.
        tvrc::wipeBytes(token);
        status = other.status;
        token = std::move(other.token);
        account = std::move(other.account);
        error = std::move(other.error);
        tvrc::wipeBytes(other.token);
    }
    return *this;
}

TokenAnswer::~TokenAnswer() { tvrc::wipeBytes(token); }

std::string agentCommand(bool clear, const std::string& since) {
    if (clear) return "usage/1 clear";
    return "usage/1 read " + (since.empty() ? std::string("-") : since);
}

AgentAnswer agentCounts(const std::string& agentVersion, const std::string& command, const AgentLine& line,
                        const std::function<void(const std::string&)>& log) {
    AgentAnswer answer;
    if (!agentCanCount(agentVersion)) {
        answer.status = 0;
        return answer;
    }
    // Calling an empty std::function throws, so a line without a request leaves the answer at
    // status 1.
    if (!line.request) return answer;
    Reply reply = line.request(MessageType::usageQuery, std::vector<std::uint8_t>(command.begin(), command.end()),
                               requestTimeoutMs, nullptr);
    // An ok reply with another code is not taken as counts text and goes the way of a failure.
    if (reply.status == ReplyStatus::ok && reply.code == "USAGE_V1") {
        answer.status = 2;
        answer.text.assign(reply.payload.begin(), reply.payload.end());
        return answer;
    }
    if (!countsFailureLogged.exchange(true) && log)
        log(std::string("usage: the agent did not give its counts (") + tvrc::replyStatusName(static_cast<std::uint16_t>(reply.status)) +
            "), nothing counted this minute");
    return answer;
}

TokenAnswer agentToken(const std::string& agentVersion, const std::atomic<bool>* cancel, const AgentLine& line) {
    TokenAnswer answer;
    if (!agentCanCount(agentVersion)) {
        answer.error = "agent " + agentVersion + " gives no usage token";
        return answer;
    }
    if (!line.request || !line.steadyMs || !line.pause) return answer;
    const std::int64_t first = line.steadyMs();
    Reply reply = line.request(MessageType::usageToken, {}, requestTimeoutMs, cancel);
    while (reply.status == ReplyStatus::pending) {
        // The time runs from before the first request, so slow requests use it up too. Breaking
        // out leaves the pending reply in place, and the branch after the loop reports it as not
        // successful.
        if (line.steadyMs() - first >= pendingLimitMs || (cancel != nullptr && cancel->load())) break;
        line.pause(pendingPauseMs);
        // The flag may have been set during the pause; this second look avoids one more request.
        if (cancel != nullptr && cancel->load()) break;
        // Wiped before the assignment below replaces the payload.
        tvrc::wipeBytes(reply.payload);
        reply = line.request(MessageType::usageToken, {}, requestTimeoutMs, cancel);
    }
    if (reply.status == ReplyStatus::ok && reply.affirmative && !reply.payload.empty()) {
        answer.status = 0;
        answer.token.assign(reply.payload.begin(), reply.payload.end());
        answer.account = reply.account;
    } else {
        answer.status = reply.code == "USAGE_UNAVAILABLE" ? 2 : 1;
        answer.error = std::string(tvrc::replyStatusName(static_cast<std::uint16_t>(reply.status))) + " " +
                       (isCodeWord(reply.code) ? reply.code : std::string("-"));
    }
    // The token was copied out of the payload, so the reply's own bytes are wiped here on both
    // paths.
    tvrc::wipeBytes(reply.payload);
    return answer;
}

std::string mergeAgentCounts(Days& days, const ::usage::DayMap& counts, const std::string& today,
                             const std::string& since, const std::string& agentDay) {
    const std::string newAck = dayKey(counts, today, since, agentDay);
    for (const auto& [key, counted] : counts) {
        // Day keys sort as text in date order. With since 2024-05-01 and newAck 2024-05-03, the
        // 2nd and 3rd are merged and the 1st is skipped; passing the returned key as the next
        // since skips them all. An empty since sorts before any key.
        if (key <= since || key > newAck || !::usage::parseDayKey(key)) continue;
        Day& day = days[key];
        day.fromAgent = true;
        day.agentOffline = addCounts(day.agentOffline, counted.offline);
        for (const auto& [countKey, values] : counted.counts) {
            // Null means the day has reached its plug-in limit and this key is new to it; keys
            // already present keep adding up.
            if (auto* use = day.pluginEntry({countKey.productId, countKey.version, countKey.format, countKey.hostKey})) {
                use->opens = addCounts(use->opens, values[0]);
                use->seconds = addCounts(use->seconds, values[1]);
            }
        }
    }
    return newAck;
}

}  // namespace torva::nexory::usage
