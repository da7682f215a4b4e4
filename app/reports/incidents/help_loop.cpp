/*
 * Counts how often the leading piece of advice comes back and reports a loop through the incident
 * hook, then reports its products as settled once the advice runs out; both depend on the same
 * state being passed in on each call.
 */
#include "app/reports/incidents/help_loop.h"

#include <algorithm>

#include "app/core/service_hooks.h"
#include "app/reports/incidents/incident.h"
#include "app/reports/incidents/incident_checks.h"

namespace torva::nexory::incidents {

void helpLoopCheck(HelpLoopState& state, const std::vector<AdviceShown>& advice, bool unreadable, std::int64_t now) {
    auto& hooks = incidentHooks();
    if (!hooks.incident || unreadable) return;
    if (advice.empty()) {
        state.shown.clear();
        if (!hooks.outcome) return;
        const auto products = std::move(state.recorded);
        state.recorded.clear();
        for (const auto& product : products) hooks.outcome({"helpLoop"}, product, {}, {});
        return;
    }
    const AdviceShown& first = advice.front();
    auto& times = state.shown[first.code + "|" + first.product];
    times.push_back(now);
    // Times ahead of now, as after a clock set back, are dropped too.
    std::erase_if(times, [now](std::int64_t t) { return now - t > 3600 || t > now; });
    if (times.size() < 3) return;
    // Starts the count over, so a fourth showing does not report again; three more are needed.
    times.clear();
    Incident incident;
    incident.kind = "helpLoop";
    incident.product = first.product;
    incident.format = first.format;
    incident.cause = first.code;
    incident.detail = "the same advice three times within the hour";
    if (!first.cause.empty()) incident.detail += "; cause " + first.cause;
    state.recorded.insert(productKey(first.product));
    hooks.incident(std::move(incident));
}

}  // namespace torva::nexory::incidents
