// The queue's own steps: merging a recorded incident into an equal one,
// turning open failures into resolutions, building a delivery body and
// marking what the site took.
#include <algorithm>
#include <numeric>

#include "app/core/new_id.h"
#include "app/reports/incidents/incident.h"
#include "app/reports/incidents/incident_checks.h"
#include "common/base/json_writer.h"

namespace torva::nexory::incidents {

// Keeps one entry per incidentKey: an equal incident replaces the stored one and takes over its
// count and timing. Does nothing during a pause. An unresolved failure that is not a crash is also
// noted in open, where resolveOpen finds it later.
void Queue::mergeIncident(Incident incident, std::int64_t now, const IdSource& newId) {
    if (now < pausedUntil) return;
    if (incident.kind == "agentContact" && !agentContactValid(incident, true)) return;
    // Only a crash may keep an earlier time of its own, and only from 1 to now; everything else is
    // stamped with now.
    if (!(crashKind(incident.kind) && incident.at >= 1 && incident.at <= now)) incident.at = now;
    const std::string key = incidentKey(incident);
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const QueueEntry& e) { return incidentKey(e.incident) == key; });
    const Incident* stored = nullptr;
    if (found == entries.end()) {
        incident.id = newId();
        // A new entry has due 0, so it can be sent at once. A failure counts at least one attempt,
        // a resolution none.
        incident.attempts = incident.resolved ? 0 : std::max(incident.attempts, 1);
        entries.push_back({std::move(incident), true, 0, 0});
        stored = &entries.back().incident;
    } else {
        const QueueEntry old = *found;
        // An entry not yet taken keeps its id, by which markSent finds it after a request. Once
        // taken, the repeat is a new report and needs an id of its own.
        incident.id = old.pending ? old.incident.id : newId();
        // A pending entry keeps its due time. One already sent waits until a day after that
        // sending: sent an hour ago, it is due in 23 hours. A sentAt later than now, as after the
        // clock was set back, is ignored and the entry is due at once.
        std::int64_t due = 0;
        if (old.pending)
            due = old.due;
        else if (old.sentAt <= now && old.sentAt > now - day)
            due = old.sentAt + day;
        if (incident.resolved) {
            incident.attempts = 0;
        } else {
            // Added in 64 bits and capped before the cast, so the 32-bit count cannot overflow:
            // 99999 pending plus 5 gives 100000. An entry already sent starts again from 0.
            const std::int64_t sum = static_cast<std::int64_t>(old.pending ? old.incident.attempts : 0) +
                                     std::max(incident.attempts, 1);
            incident.attempts = static_cast<std::int32_t>(std::min<std::int64_t>(sum, 100000));
        }
        *found = {std::move(incident), true, due, old.sentAt};
        stored = &found->incident;
    }
    // stored points into entries, so this must come before trimEntries, which may move or remove
    // them.
    if (!crashKind(stored->kind) && !stored->resolved) {
        const bool known = std::any_of(open.begin(), open.end(), [&](const OpenRecord& r) {
            return r.kind == stored->kind && r.product == stored->product && r.format == stored->format &&
                   r.cause == stored->cause;
        });
        if (!known) {
            // Only agentContact keeps its start time, from which resolveOpen works out the
            // duration.
            open.push_back({stored->kind, stored->product, stored->format, stored->cause, stored->productVersion,
                            stored->kind == "agentContact" ? now : 0});
            // Above maxOpen the oldest records go, as new ones are added at the end.
            if (open.size() > maxOpen) open.erase(open.begin(), open.end() - static_cast<std::ptrdiff_t>(maxOpen));
        }
    }
    trimEntries(*this, now);
}

// Turns the matching open failures into resolutions, each merged like any other incident, and
// returns how many matched. The model supplies the fields common to all, the record those that
// name the failure. An empty format matches every format.
int Queue::resolveOpen(const std::vector<std::string>& kinds, const std::string& product, const Incident& model,
                       std::int64_t now, const IdSource& newId, const std::string& format) {
    if (now < pausedUntil) return 0;
    std::vector<OpenRecord> matching, rest;
    for (auto& record : open) {
        const bool match = std::find(kinds.begin(), kinds.end(), record.kind) != kinds.end() &&
                           record.product == product && (format.empty() || format == record.format);
        (match ? matching : rest).push_back(std::move(record));
    }
    // The matching records leave open before the merges; mergeIncident adds none back, because the
    // incidents are marked resolved.
    open = std::move(rest);
    for (const auto& record : matching) {
        Incident incident = model;
        incident.kind = record.kind;
        incident.product = record.product;
        incident.format = record.format;
        incident.cause = record.cause;
        incident.productVersion = model.productVersion.empty() ? record.productVersion : model.productVersion;
        incident.resolved = true;
        incident.attempts = 0;
        incident.detail.clear();
        incident.host.clear();
        incident.frames.clear();
        if (record.kind == "agentContact") {
            incident.detail = agentContactContext(model.productVersion);
            // A missing start, a clock set back or a span above the limit leaves the duration out.
            // Started at 1000 and resolved at 1090, the text ends in " duration=90".
            if (record.startedAt > 0 && now >= record.startedAt && now - record.startedAt <= 31536000)
                incident.detail += " duration=" + std::to_string(now - record.startedAt);
            incident.productVersion.clear();
        }
        mergeIncident(std::move(incident), now, newId);
    }
    return static_cast<int>(matching.size());
}

// Builds the JSON text from the due entries, oldest first, and lists in sent what went in, for
// markSent to compare later. None when nothing is due or nothing fits.
std::optional<std::string> Queue::buildBody(std::int64_t now, const std::string& installationId) {
    sent.clear();
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].pending && entries[i].due <= now) due.push_back(i);
    if (due.empty()) return std::nullopt;
    std::stable_sort(due.begin(), due.end(),
                     [this](std::size_t a, std::size_t b) { return entries[a].incident.at < entries[b].incident.at; });
    std::string text = "{\"v\":1,\"installationId\":" + compactJson(juce::String::fromUTF8(installationId.c_str())) +
                       ",\"incidents\":[";
    for (const std::size_t index : due) {
        if (sent.size() >= maxBodyIncidents) break;
        const QueueEntry& entry = entries[index];
        const std::string object = compactJson(writeIncident(entry));
        // The 3 bytes are the comma before the object and the closing "]}".
        if (text.size() + object.size() + 3 > maxBodyBytes) {
            if (!sent.empty()) break;
            // As long as the body is empty, an object too big for it is passed over, so that it
            // cannot block the ones behind it. Once something is in, the first that does not fit
            // ends the body.
            continue;
        }
        if (!sent.empty()) text += ",";
        text += object;
        sent.push_back({entry.incident.id, entry.incident.attempts, entry.incident.at});
    }
    if (sent.empty()) return std::nullopt;
    return text + "]}";
}

// Settles the entries whose id was in the body. One that changed during the request stays pending
// with only what the site has not yet seen.
void Queue::markSent(const std::vector<SentItem>& list, std::int64_t now) {
    for (auto& entry : entries) {
        if (!entry.pending) continue;
        const auto item = std::find_if(list.begin(), list.end(), [&](const SentItem& s) { return s.id == entry.incident.id; });
        if (item == list.end()) continue;
        entry.sentAt = now;
        if (entry.incident.attempts <= item->attempts && entry.incident.at == item->at) {
            entry.pending = false;
            entry.incident.attempts = 0;
        } else {
            // Sent with 2 attempts and now at 5, the entry goes on with 3 under a new id, due a
            // day from now; a resolution keeps 0.
            entry.incident.id = newId();
            entry.incident.attempts =
                entry.incident.resolved ? 0 : std::max(entry.incident.attempts - item->attempts, 1);
            entry.due = now + day;
        }
    }
    trimEntries(*this, now);
}

}  // namespace torva::nexory::incidents
