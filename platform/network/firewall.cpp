#include "platform/network/firewall.h"

#include <charconv>
#include <sstream>

#include "platform/base/machine.h"

namespace platform::net {
namespace {

std::uint32_t numberOf(const std::string& text, std::uint32_t absent, int base = 10) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return absent;
    return value;
}

}  // namespace

Result<FirewallPolicy> firewallPolicy() {
    if (const std::string failure = machineFact("firewall.unavailable"); !failure.empty()) {
        const std::string digits = failure.starts_with("0x") ? failure.substr(2) : failure;
        return Result<FirewallPolicy>::failure(numberOf(digits, 0x80004005, 16));
    }
    FirewallPolicy policy;
    policy.currentProfiles = numberOf(machineFact("firewall.profiles"), policy.currentProfiles);
    policy.enabledProfiles = numberOf(machineFact("firewall.enabled"), policy.enabledProfiles);
    policy.blockOutboundProfiles = numberOf(machineFact("firewall.blockOutbound"), policy.blockOutboundProfiles);
    for (const auto& fact : machineFactList("firewall.rule")) {
        std::istringstream in(fact);
        int enabled = 0;
        FirewallRule rule;
        if (!(in >> enabled >> rule.action >> rule.direction)) continue;
        rule.enabled = enabled != 0;
        std::getline(in >> std::ws, rule.applicationName);
        if (rule.applicationName == "-") rule.applicationName.clear();
        policy.rules.push_back(std::move(rule));
    }
    return policy;
}

}  // namespace platform::net
