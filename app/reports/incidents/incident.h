#pragma once
// The incident record, its nine kinds, and the queue that "incidents.json"
// holds: the entries still to be delivered (or delivered within the last
// day), the failures with no success seen since (open records) and the pause
// the site may ask for. Pure data and texts; the files are the Sender's.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::incidents {

struct Incident {
    std::string id;
    std::int64_t at = 0;
    std::string nexoryVersion;
    std::string os;
    std::string osVersion;
    std::string arch;
    std::string kind;
    std::string product;
    std::string productVersion;
    std::string format;
    std::string cause;
    std::string detail;
    std::int32_t attempts = 1;
    bool resolved = false;
    std::string host;                 // crash kinds only
    std::vector<std::string> frames;  // crash kinds only, at most 8
};

struct QueueEntry {
    Incident incident;
    bool pending = false;
    std::int64_t due = 0;     // not delivered before; 0 at once
    std::int64_t sentAt = 0;  // last delivery accepted or refused; 0 never
};

struct OpenRecord {
    std::string kind;
    std::string product;
    std::string format;
    std::string cause;
    std::string productVersion;
    std::int64_t startedAt = 0;  // "agentContact" only
};

// One incident of a request body: what was sent, to tell later merges apart.
struct SentItem {
    std::string id;
    std::int32_t attempts = 0;
    std::int64_t at = 0;
};

using IdSource = std::function<std::string()>;

inline constexpr std::size_t maxEntries = 500;
inline constexpr std::size_t maxOpen = 500;
inline constexpr std::size_t maxBodyIncidents = 50;
inline constexpr std::size_t maxBodyBytes = 65536;
inline constexpr std::int64_t day = 86400;

struct Queue {
    std::vector<QueueEntry> entries;
    std::vector<OpenRecord> open;
    std::int64_t pausedUntil = 0;
    std::vector<SentItem> sent;  // of the last body built; not stored

    void mergeIncident(Incident incident, std::int64_t now, const IdSource& newId);
    int resolveOpen(const std::vector<std::string>& kinds, const std::string& product, const Incident& model,
                    std::int64_t now, const IdSource& newId, const std::string& format);
    std::optional<std::string> buildBody(std::int64_t now, const std::string& installationId);
    void markSent(const std::vector<SentItem>& list, std::int64_t now);
    // The first pending entry due by now.
    bool anyDue(std::int64_t now) const;
};

bool incidentKind(std::string_view kind);
bool crashKind(std::string_view kind);
// 1 to 64 of a-z 0-9 "-" ".", letters or digits at both ends, every "-" and
// "." followed by a letter or digit.
bool causeToken(std::string_view text);
// A lower-case dashed version-4 UUID: a seam only tests use, to check identifiers.
bool lowerUuid4(std::string_view text);

juce::var writeIncident(const QueueEntry& entry);
std::optional<Incident> incidentJson(const juce::var& value, std::int64_t at, bool pending);
void trimEntries(Queue& queue, std::int64_t now);

// The compact text of "incidents.json".
std::string queueText(const Queue& queue);

// What reading "incidents.json" found.
enum class QueueRead { ok, unreadable };
struct LoadedQueue {
    Queue queue;
    QueueRead read = QueueRead::ok;
};
LoadedQueue parseQueue(std::string_view text);

// A JSON number read as an integer: a fraction truncated, anything else 0.
std::int64_t integerOf(const juce::var& value);

}  // namespace torva::nexory::incidents
