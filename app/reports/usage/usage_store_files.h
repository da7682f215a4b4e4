#pragma once
// The records of the usage store and their one-line JSON texts: the days not
// yet queued ("usage-days.json"), the send queue with the batch in flight and
// a pause ("usage-queue.json"), the position reached in the agent's counts
// ("usage-agentlog.json") and the journal that carries a change of all three
// ("usage-pending.json").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/reports/usage/usage_day_record.h"

namespace torva::nexory::usage {

struct SendQueue {
    Days days;                          // closed days waiting to be sent
    std::string batchId;                // empty when no batch is in flight
    std::int64_t batchAt = 0;
    std::vector<std::string> batchDays;
    std::int64_t pausedUntil = 0;       // 0: no pause

    std::string text() const;
    // Drops days that are invalid, not yet over, over 30 days old or empty;
    // keeps at most 30 days and 262144 bytes; ends a batch whose days left or
    // whose time is out of range.
    void prune(std::int64_t now);
    void clearBatch();
    void dropBatchDays();
};

struct AgentPosition {
    std::int64_t second = 0;
    std::int64_t count = 0;
    std::string agentAck;  // a day key or empty
    bool valid = false;

    std::string json() const;
};

struct Pending {
    Days days;
    SendQueue queue;
    std::optional<AgentPosition> position;
};

std::string daysFileText(const Days& days);
Days parseDaysFile(std::string_view text);
SendQueue parseQueue(std::string_view text);
AgentPosition parsePosition(std::string_view text);

std::string pendingText(const std::string& owner, const Pending& pending);
// The journal of that owner, refused unless its queue text is the
// canonical rewriting of what it holds and its position (when present) is
// valid.
std::optional<Pending> parsePending(std::string_view text, const std::string& owner);

}  // namespace torva::nexory::usage
