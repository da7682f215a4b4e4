/*
 * Reports the firewall in two stages: first the state of the active profiles, then the blocking
 * rules that concern the product or a known DAW. The second stage extends the same object and
 * replaces the first value, so a run cut short in between still has the state. An unreadable
 * policy gives one error value instead.
 */
#include "app/diagnostic/probes/network_probes.h"
#include "app/diagnostic/readers/recognisers.h"
#include "app/diagnostic/base/report_values.h"
#include "platform/network/firewall.h"

namespace torva::nexory::diagnostic::platform {
namespace {

constexpr int ruleLimit = 5000;
constexpr int listedLimit = 20;

}  // namespace

void firewall(Env& env, Section& section) {
    namespace net = ::platform::net;
    const auto policy = net::firewallPolicy();
    if (!policy) {
        section.set("firewall", unreadableValue("error-" + std::to_string(policy.error())));
        return;
    }
    bool enabled = false;
    bool blocksOutgoing = false;
    // Several profiles can be active at once; one that is switched on is enough for "enabled", and
    // its default action counts only while it is on.
    for (const std::uint32_t profile : {net::fwProfileDomain, net::fwProfilePrivate, net::fwProfilePublic}) {
        if ((policy->currentProfiles & profile) == 0) continue;
        const bool on = policy->firewallEnabled(profile);
        enabled = enabled || on;
        if (on && policy->defaultOutboundAction(profile) == net::fwActionBlock) blocksOutgoing = true;
    }
    juce::var state = newObject();
    setField(state, "enabled", enabled);
    setField(state, "blocksOutgoing", blocksOutgoing);
    // Written at once, so that a run that stops during the rules keeps these.
    section.set("firewall", state.clone());

    bool blocksNexory = false;
    juce::var rules = emptyList();
    int looked = 0;
    for (const auto& rule : policy->rules) {
        // Stops after 5000 rules or when time runs out; the results then cover only the rules
        // looked at.
        if (looked++ >= ruleLimit || env.expired()) break;
        const std::string name = fileNameOf(rule.applicationName);
        const bool ours = productKeys(name, {});
        if (!ours && dawByExe(name) == nullptr) continue;
        if (!rule.enabled || rule.action != net::fwActionBlock) continue;
        const bool outbound = rule.direction == net::fwDirectionOut;
        // Set before the list's limit is tested, so an outgoing block still counts when twenty
        // rules are already listed. Incoming blocks are listed but do not set it.
        if (ours && outbound) blocksNexory = true;
        if (rules.size() < listedLimit) {
            juce::var listed = newObject();
            setField(listed, "name", textValue(name));
            setField(listed, "kind", outbound ? "blocked-out" : "blocked-in");
            append(rules, listed);
        }
    }
    // The value stored earlier was a clone because JUCE objects are shared by reference; these
    // fields reach the report only with the final set.
    setField(state, "blocksNexory", blocksNexory);
    setField(state, "rules", rules);
    section.set("firewall", state);
}

}  // namespace torva::nexory::diagnostic::platform
