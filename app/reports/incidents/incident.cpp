/*
 * Turns the incident queue into JSON text and back, and decides which entries stay in it.
 * queueText writes each entry through writeIncident and parseQueue reads it through incidentJson,
 * so a change to the fields on one side must be matched on the other. Reading is forgiving for
 * single items: a bad one is skipped and the rest is kept. "agentContact" items are held to
 * stricter rules, under which some fields must be absent, not merely empty.
 */
#include "app/reports/incidents/incident.h"
#include "common/base/json_numbers.h"
#include "app/reports/incidents/installation_identity.h"

#include <algorithm>
#include <array>

#include "app/reports/incidents/incident_checks.h"
#include "common/base/json_reader.h"
#include "common/base/json_writer.h"
#include "common/base/utc_time.h"

namespace torva::nexory::incidents {
namespace {

// incidentKind accepts these words alone; a stored entry or open record of another kind is dropped
// on reading.
constexpr std::array<std::string_view, 9> kinds{"install",      "update",      "uninstall", "migration", "nexoryUpdate",
                                               "pluginCrash",  "nexoryCrash", "helpLoop",  "agentContact"};

bool lowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool hexLower(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string textOf(const juce::var& object, const char* key) {
    const juce::var& value = object[key];
    return value.isString() ? value.toString().toStdString() : std::string();
}

// Tells a key that is present with an empty or wrongly typed value from a missing one, which
// textOf cannot do.
bool has(const juce::var& object, const char* key) {
    auto* o = object.getDynamicObject();
    return o != nullptr && o->hasProperty(key);
}

// A lower-case dashed UUID of any version: what the writer makes of it again.
bool lowerUuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !hexLower(text[i])) return false;
    }
    return true;
}

}  // namespace

bool incidentKind(std::string_view kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }

bool crashKind(std::string_view kind) { return kind == "pluginCrash" || kind == "nexoryCrash"; }

// The loop leaves out the first and last character, tested beforehand, so text[i + 1] stays in
// range. "disk-full" passes; "disk--full" fails because the first dash is followed by another.
bool causeToken(std::string_view text) {
    if (text.empty() || text.size() > 64 || !lowerAlnum(text.front()) || !lowerAlnum(text.back())) return false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (lowerAlnum(c)) continue;
        if ((c == '-' || c == '.') && lowerAlnum(text[i + 1])) continue;
        return false;
    }
    return true;
}

bool lowerUuid4(std::string_view text) { return reports::isUuidV4(text); }

std::int64_t integerOf(const juce::var& value) { return json::wholeNumber(value).value_or(0); }

juce::var writeIncident(const QueueEntry& entry) {
    const Incident& i = entry.incident;
    // Reference-counted: the var returned at the end takes it over.
    auto* o = new juce::DynamicObject();
    const auto set = [o](const char* key, const std::string& text) { o->setProperty(key, juce::String::fromUTF8(text.c_str())); };
    set("id", i.id);
    set("at", isoUtcTime(i.at));
    set("nexoryVersion", i.nexoryVersion);
    set("os", i.os);
    set("osVersion", i.osVersion);
    set("arch", i.arch);
    set("kind", i.kind);
    set("product", i.product);
    // Must be missing rather than empty, since incidentJson refuses an "agentContact" entry that
    // has the key at all. The same holds for host and frames below.
    if (!i.productVersion.empty()) set("productVersion", i.productVersion);
    set("format", i.format);
    set("cause", i.cause);
    set("detail", i.detail);
    o->setProperty("attempts", i.attempts);
    o->setProperty("resolved", i.resolved);
    if (crashKind(i.kind)) {
        set("host", i.host);
        juce::Array<juce::var> frames;
        for (const auto& frame : i.frames) frames.add(juce::String::fromUTF8(frame.c_str()));
        o->setProperty("frames", frames);
    }
    return juce::var(o);
}

// `at` comes from the queue entry, which holds it as a number; the incident's own "at" is text and
// is not read back.
std::optional<Incident> incidentJson(const juce::var& value, std::int64_t at, bool pending) {
    if (!value.isObject()) return std::nullopt;
    Incident i;
    i.id = textOf(value, "id");
    i.at = at;
    i.nexoryVersion = textOf(value, "nexoryVersion");
    i.os = textOf(value, "os");
    i.osVersion = textOf(value, "osVersion");
    i.arch = textOf(value, "arch");
    i.kind = textOf(value, "kind");
    i.product = textOf(value, "product");
    i.productVersion = textOf(value, "productVersion");
    i.format = textOf(value, "format");
    i.cause = textOf(value, "cause");
    i.detail = textOf(value, "detail");
    const juce::var& attempts = value["attempts"];
    // Clamped before narrowing, so 5000000000 becomes 2147483647 instead of wrapping to some other
    // count.
    i.attempts = static_cast<std::int32_t>(std::clamp<std::int64_t>(integerOf(attempts), INT32_MIN, INT32_MAX));
    const juce::var& resolved = value["resolved"];
    // A number counts as true unless it is 0; the "agentContact" check below insists on a real
    // boolean.
    i.resolved = resolved.isBool() ? static_cast<bool>(resolved) : (integerOf(resolved) != 0);
    i.host = textOf(value, "host");
    if (const auto* frames = value["frames"].getArray())
        for (const auto& frame : *frames)
            if (frame.isString()) i.frames.push_back(frame.toString().toStdString());
    if (!incidentKind(i.kind) || i.id.empty()) return std::nullopt;
    if (i.kind == "agentContact") {
        if (!lowerUuid(i.id)) return std::nullopt;
        if (has(value, "productVersion") || has(value, "host") || has(value, "frames")) return std::nullopt;
        if (!attempts.isInt() || !resolved.isBool()) return std::nullopt;
        // The allowed attempts depend on `pending`: an unresolved entry needs at least 1 while it
        // waits and exactly 0 once it no longer does.
        if (!agentContactValid(i, pending)) return std::nullopt;
    }
    return i;
}

void trimEntries(Queue& queue, std::int64_t now) {
    // Compared without subtracting: a stored time may be anything.
    std::erase_if(queue.entries, [now](const QueueEntry& e) {
        // Pending entries do not expire by age. At now 200000 a delivered entry stays if its
        // sentAt lies from 113601 to 203600; a time further ahead would otherwise keep the entry
        // well beyond a day.
        return !e.pending && (e.sentAt <= now - day || e.sentAt > now + 3600);
    });
    if (queue.entries.size() <= maxEntries) return;
    std::stable_sort(queue.entries.begin(), queue.entries.end(),
                     [](const QueueEntry& a, const QueueEntry& b) { return a.incident.at < b.incident.at; });
    // Pending or not, the entries with the oldest incident times go: of 503, the first three.
    queue.entries.erase(queue.entries.begin(), queue.entries.end() - static_cast<std::ptrdiff_t>(maxEntries));
}

bool Queue::anyDue(std::int64_t now) const {
    // An entry with due 0 is due at once; pausedUntil plays no part in the answer.
    return std::any_of(entries.begin(), entries.end(), [now](const QueueEntry& e) { return e.pending && e.due <= now; });
}

std::string queueText(const Queue& queue) {
    auto* root = new juce::DynamicObject();
    root->setProperty("v", 1);
    root->setProperty("pausedUntil", static_cast<juce::int64>(queue.pausedUntil));
    juce::Array<juce::var> entries;
    for (const auto& entry : queue.entries) {
        auto* e = new juce::DynamicObject();
        // This number is what parseQueue reads back; the incident inside repeats the time as text.
        e->setProperty("at", static_cast<juce::int64>(entry.incident.at));
        e->setProperty("pending", entry.pending);
        e->setProperty("due", static_cast<juce::int64>(entry.due));
        e->setProperty("sentAt", static_cast<juce::int64>(entry.sentAt));
        e->setProperty("incident", writeIncident(entry));
        entries.add(juce::var(e));
    }
    root->setProperty("entries", entries);
    juce::Array<juce::var> open;
    for (const auto& record : queue.open) {
        auto* r = new juce::DynamicObject();
        const auto set = [r](const char* key, const std::string& text) { r->setProperty(key, juce::String::fromUTF8(text.c_str())); };
        set("kind", record.kind);
        set("product", record.product);
        set("format", record.format);
        set("cause", record.cause);
        // parseQueue drops an "agentContact" record that has a productVersion key, so none is
        // written. A startedAt of 0 is left out and comes back as 0.
        if (record.kind != "agentContact")
            set("productVersion", record.productVersion);
        else if (record.startedAt > 0)
            r->setProperty("startedAt", static_cast<juce::int64>(record.startedAt));
        open.add(juce::var(r));
    }
    root->setProperty("open", open);
    return compactJson(juce::var(root));
}

LoadedQueue parseQueue(std::string_view text) {
    LoadedQueue loaded;
    Queue& queue = loaded.queue;
    const auto parsed = json::parseStrict(text);
    const juce::var& root = parsed.value;
    // A version held as text or as a floating-point number is refused, and everything else in the
    // document with it.
    if (parsed.ok && root.isObject() && (root["v"].isInt() || root["v"].isInt64()) && integerOf(root["v"]) == 1) {
        queue.pausedUntil = integerOf(root["pausedUntil"]);
        if (const auto* entries = root["entries"].getArray()) {
            for (const auto& element : *entries) {
                // Counts accepted entries, so skipped ones do not use up the limit.
                if (queue.entries.size() >= maxEntries) break;
                QueueEntry entry;
                const juce::var& pending = element["pending"];
                entry.pending = pending.isBool() ? static_cast<bool>(pending) : integerOf(pending) != 0;
                auto incident = incidentJson(element["incident"], integerOf(element["at"]), entry.pending);
                if (!incident) continue;
                entry.incident = std::move(*incident);
                entry.due = integerOf(element["due"]);
                entry.sentAt = integerOf(element["sentAt"]);
                queue.entries.push_back(std::move(entry));
            }
        }
        if (const auto* open = root["open"].getArray()) {
            for (const auto& element : *open) {
                if (queue.open.size() >= maxOpen) break;
                OpenRecord record;
                record.kind = textOf(element, "kind");
                record.product = textOf(element, "product");
                record.format = textOf(element, "format");
                record.cause = textOf(element, "cause");
                record.productVersion = textOf(element, "productVersion");
                if (record.kind == "agentContact") {
                    if (!agentContactWordsValid(record.cause) || !record.product.empty() || !record.format.empty() ||
                        has(element, "productVersion") || has(element, "host") || has(element, "frames"))
                        continue;
                    const juce::var& started = element["startedAt"];
                    // Any other type leaves startedAt at 0, the same as a missing key.
                    if (started.isInt() || started.isInt64()) record.startedAt = integerOf(started);
                }
                // Crash kinds have no open records, as sanitiseIncident never lets a crash count
                // as resolved.
                if (!incidentKind(record.kind) || crashKind(record.kind) || !causeToken(record.cause)) continue;
                queue.open.push_back(std::move(record));
            }
        }
    }
    const bool empty = queue.entries.empty() && queue.open.empty() && queue.pausedUntil == 0;
    // An empty result alone is no failure: {"v":1} is a valid empty queue, while {} or an empty
    // text is unreadable. The search wants the pair without a space, as compact text has it.
    if (empty && (text.size() < 5 || text.find("\"v\":1") == std::string_view::npos)) loaded.read = QueueRead::unreadable;
    return loaded;
}

}  // namespace torva::nexory::incidents
