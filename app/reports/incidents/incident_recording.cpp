// Recording an incident and resolving open failures, on the message thread
// (through the hooks) or on the crash watch's thread.
#include <algorithm>

#include "app/reports/incidents/incident_checks.h"
#include "app/reports/incidents/incident_sender.h"
#include "app/reports/incidents/incident_texts.h"

namespace torva::nexory::incidents {

// Fills in the setup's fields, checks the incident, adds the trail as context, merges it and saves
// the queue. lock_ is held from the load to the save, so no other change to the file can fall in
// between.
void Sender::recordIncident(Incident incident, std::int64_t now, std::int64_t crashAt) {
    if (!enabled()) {
        applySwitch();
        return;
    }
    // Set before sanitiseIncident, so that these fields pass the same check as the rest.
    incident.nexoryVersion = setup_.nexoryVersion;
    incident.os = setup_.os;
    incident.osVersion = setup_.osVersion;
    incident.arch = setup_.arch;
    auto checked = sanitiseIncident(std::move(incident), setup_.words);
    if (!checked) {
        log("incident: not recorded, fields outside the contract");
        return;
    }
    Incident& i = *checked;
    std::lock_guard<std::mutex> hold(lock_);
    Queue queue = loadQueue();
    if (now < queue.pausedUntil) return;
    std::int64_t moment = now;
    const Trail* trail = &currentTrail_;
    if (crashKind(i.kind)) {
        if (crashAt > 0 && crashAt <= now) i.at = crashAt;
        moment = i.at;
        // A crash later than this launch belongs to the current trail; an earlier one happened in
        // the previous run and takes the trail read from its file.
        trail = crashAt > launchAt_ ? &currentTrail_ : &previousTrail_;
    }
    std::string ctx;
    if (moment > 0) ctx = trailText(*trail, moment);
    if (!i.resolved && !ctx.empty()) {
        const std::string part = i.detail.empty() ? "ctx=" + ctx : " | ctx=" + ctx;
        // The context is kept whole and the detail gives way. With 60 bytes of context the part is
        // 67 long, so the detail is cut to 433 and both together stay within 500.
        const std::size_t room = part.size() < 500 ? 500 - part.size() : 0;
        i.detail = cleanCut(std::move(i.detail), room) + part;
    }
    // Put together before the move below empties the incident.
    const std::string line =
        "incident: " + i.kind + " " + i.cause + (i.product.empty() ? std::string() : " " + i.product);
    queue.mergeIncident(std::move(i), now, [this] { return newIncidentId(); });
    saveQueue(queue);
    deliveryCheck(queue, now);
    log(line);
}

void Sender::resolveIncident(const std::vector<std::string>& kinds, const std::string& product, std::int64_t now,
                             const std::string& format, const std::string& productVersion) {
    if (!enabled()) {
        applySwitch();
        return;
    }
    std::lock_guard<std::mutex> hold(lock_);
    Queue queue = loadQueue();
    if (queue.open.empty()) return;
    Incident model;
    model.nexoryVersion = setup_.nexoryVersion;
    model.os = setup_.os;
    model.osVersion = setup_.osVersion;
    model.arch = setup_.arch;
    // A version that fails the check is left empty, and resolveOpen then uses the one stored with
    // the open failure.
    if (versionText(productVersion)) model.productVersion = productVersion;
    const std::string key = productKey(product);
    const int n = queue.resolveOpen(kinds, key, model, now, [this] { return newIncidentId(); }, format);
    // Nothing matched, so the file need not be written.
    if (n <= 0) return;
    saveQueue(queue);
    deliveryCheck(queue, now);
    log("incident: " + std::to_string(n) + " resolved " + key);
}

// Called with lock_ held. It only sets the flag and arms the timer; the worker is started later by
// timerCallback. launchAt_ is 0 until startTrail has run, and nothing is scheduled before that.
void Sender::deliveryCheck(const Queue& queue, std::int64_t now) {
    if (!queue.anyDue(now) || now < retryAt_.load() || held_.load() || launchAt_ == 0) return;
    sendDue_ = true;
    armTimer();
}

}  // namespace torva::nexory::incidents
