/*
 * Turns the records of the usage store into one-line JSON and reads them back, answering unusable
 * text with an empty or invalid record or with no value. Reading a days file, queue or journal
 * starts with a strict parse and a version check. The journal nests the queue and the position, so
 * it is built from their own writers and readers. Reading checks form, not age: the limits on time
 * and size are applied by prune, which needs the current time.
 */
#include "app/reports/usage/usage_store_files.h"
#include "common/base/json_numbers.h"

#include <algorithm>

#include "app/reports/usage/usage_ids.h"
#include "common/base/json_reader.h"
#include "common/base/json_writer.h"
#include "common/usage/usage_counts.h"

namespace torva::nexory::usage {
namespace {

constexpr std::size_t mostQueuedDays = 30;
constexpr std::size_t mostQueueBytes = 262144;
constexpr std::int64_t keptSeconds = 2592000;

std::string oneLine(const juce::var& value) { return compactJson(value, JsonLayout::oneLine); }

// Requires the integer 1 under "v"; a missing version, true or 2 gives no value, so a record of
// another layout is not read in part.
std::optional<juce::var> versionOne(std::string_view text) {
    const auto parsed = json::parseStrict(text);
    if (!parsed.ok || !parsed.value.isObject()) return std::nullopt;
    const juce::var& v = parsed.value["v"];
    if (!(v.isInt() || v.isInt64()) || static_cast<juce::int64>(v) != 1) return std::nullopt;
    return parsed.value;
}


}  // namespace

// Batch and pause are left out when unset, so a queue has one fixed text for its contents.
// parsePending depends on that when it compares texts.
std::string SendQueue::text() const {
    auto* o = new juce::DynamicObject();
    o->setProperty("v", 1);
    o->setProperty("days", writeDays(days));
    if (!batchId.empty()) {
        auto* batch = new juce::DynamicObject();
        batch->setProperty("id", juce::String(batchId));
        batch->setProperty("at", static_cast<juce::int64>(batchAt));
        juce::Array<juce::var> keys;
        for (const auto& key : batchDays) keys.add(juce::String(key));
        batch->setProperty("days", keys);
        o->setProperty("batch", juce::var(batch));
    }
    if (pausedUntil > 0) o->setProperty("pausedUntil", static_cast<juce::int64>(pausedUntil));
    return oneLine(juce::var(o));
}

// Takes now in seconds. Unfit days go first, then days from the front until both limits hold. The
// batch is judged last, because each earlier step may have removed one of its days.
void SendQueue::prune(std::int64_t now) {
    const std::string today = ::usage::formatDay(now);
    const auto todayStart = ::usage::parseDayKey(today);
    for (auto it = days.begin(); it != days.end();) {
        const auto start = ::usage::parseDayKey(it->first);
        // The day that began exactly 2592000 seconds before today's start stays, and the one 31
        // days back goes. Today's own key is dropped too, since >= includes it.
        const bool drop = !start || it->first >= today || (todayStart && *start < *todayStart - keptSeconds) ||
                          it->second.empty();
        // erase already gives the next element; advancing again after a removal would skip a day.
        it = drop ? days.erase(it) : std::next(it);
    }
    while (days.size() > mostQueuedDays) days.erase(days.begin());
    while (!days.empty() && text().size() > mostQueueBytes) days.erase(days.begin());
    if (batchId.empty()) return;
    const bool dayGone = std::any_of(batchDays.begin(), batchDays.end(), [&](const std::string& key) { return !days.count(key); });
    // With batchAt 100000 the batch lasts while now lies between 96400 and 186399. Ending it
    // leaves its remaining days in the queue.
    if (dayGone || batchDays.empty() || now - batchAt > 86399 || now + 3600 < batchAt) clearBatch();
}

void SendQueue::clearBatch() {
    batchId.clear();
    batchAt = 0;
    batchDays.clear();
}

// The days are erased before the batch is cleared, since clearBatch empties the list of their
// keys.
void SendQueue::dropBatchDays() {
    for (const auto& key : batchDays) days.erase(key);
    clearBatch();
}

std::string AgentPosition::json() const {
    auto* o = new juce::DynamicObject();
    o->setProperty("v", 1);
    o->setProperty("second", static_cast<juce::int64>(second));
    o->setProperty("count", static_cast<juce::int64>(count));
    if (!agentAck.empty()) o->setProperty("agentAck", juce::String(agentAck));
    return oneLine(juce::var(o));
}

std::string daysFileText(const Days& days) {
    auto* o = new juce::DynamicObject();
    o->setProperty("v", 1);
    o->setProperty("days", writeDays(days));
    return oneLine(juce::var(o));
}

Days parseDaysFile(std::string_view text) {
    const auto root = versionOne(text);
    return root ? parseDays((*root)["days"]) : Days{};
}

// Unusable text gives an empty queue. The batch's days are not matched against the queued ones
// here; prune does that.
SendQueue parseQueue(std::string_view text) {
    SendQueue queue;
    const auto root = versionOne(text);
    if (!root) return queue;
    queue.days = parseDays((*root)["days"]);
    const juce::var& batch = (*root)["batch"];
    if (batch.isObject() && batch["id"].isString() && isUsageId(batch["id"].toString().toStdString())) {
        queue.batchId = batch["id"].toString().toStdString();
        // An unreadable time becomes 0, which prune treats as long expired under a present-day
        // clock.
        queue.batchAt = json::wholeNumber(batch["at"]).value_or(0);
        if (const auto* keys = batch["days"].getArray())
            for (const auto& key : *keys)
                if (key.isString() && ::usage::parseDayKey(key.toString().toStdString()))
                    queue.batchDays.push_back(key.toString().toStdString());
    }
    const juce::var& paused = (*root)["pausedUntil"];
    queue.pausedUntil = std::max<std::int64_t>(0, json::wholeNumber(paused).value_or(0));
    return queue;
}

namespace {

// Callers must look at valid before using the numbers: it is set last, and a negative second or
// count is returned in the record with valid still false.
AgentPosition positionOf(const juce::var& value) {
    AgentPosition position;
    if (!value.isObject()) return position;
    const juce::var& v = value["v"];
    const juce::var& second = value["second"];
    const juce::var& count = value["count"];
    if (!(v.isInt() || v.isInt64()) || static_cast<juce::int64>(v) != 1) return position;
    const auto secondNumber = json::wholeNumber(second);
    const auto countNumber = json::wholeNumber(count);
    if (!secondNumber || !countNumber) return position;
    position.second = *secondNumber;
    position.count = *countNumber;
    if (position.second < 0 || position.count < 0) return position;
    const juce::var& ack = value["agentAck"];
    // A malformed acknowledgement is ignored and leaves the position itself valid.
    if (ack.isString() && ::usage::parseDayKey(ack.toString().toStdString())) position.agentAck = ack.toString().toStdString();
    position.valid = true;
    return position;
}

}  // namespace

AgentPosition parsePosition(std::string_view text) {
    const auto parsed = json::parseStrict(text);
    return parsed.ok ? positionOf(parsed.value) : AgentPosition{};
}

std::string pendingText(const std::string& owner, const Pending& pending) {
    auto* o = new juce::DynamicObject();
    o->setProperty("v", 1);
    o->setProperty("owner", juce::String(owner));
    o->setProperty("days", writeDays(pending.days));
    // The queue is stored as a string, not as a nested object, so that its exact text can be
    // compared on reading.
    o->setProperty("queue", juce::String(pending.queue.text()));
    if (pending.position) {
        // Parsed back into an object so that positionOf reads the journal's position in the same
        // shape as the position file.
        const auto position = json::parseStrict(pending.position->json());
        o->setProperty("position", position.value);
    }
    return oneLine(juce::var(o));
}

std::optional<Pending> parsePending(std::string_view text, const std::string& owner) {
    const auto root = versionOne(text);
    if (!root) return std::nullopt;
    const juce::var& days = (*root)["days"];
    const juce::var& queue = (*root)["queue"];
    if (!(*root)["owner"].isString() || (*root)["owner"].toString().toStdString() != owner) return std::nullopt;
    if (!days.isObject() || !queue.isString()) return std::nullopt;
    Pending pending;
    pending.days = parseDays(days);
    const std::string stored = queue.toString().toStdString();
    pending.queue = parseQueue(stored);
    // parseQueue silently skips what it can't use, so a difference shows that something was lost.
    // A stored pause of -5, for instance, is read as 0 and left out of the new text, and the
    // journal is refused.
    if (pending.queue.text() != stored) return std::nullopt;
    // An absent position is allowed, but one that is present and invalid, even null, refuses the
    // whole journal.
    if (auto* object = root->getDynamicObject(); object != nullptr && object->hasProperty("position")) {
        const AgentPosition position = positionOf((*root)["position"]);
        if (!position.valid) return std::nullopt;
        pending.position = position;
    }
    return pending;
}

}  // namespace torva::nexory::usage
