#pragma once
// The Windows Firewall's policy as INetFwPolicy2 gives it: the current
// profiles, each profile's state and default outbound action, and the
// rules. The stand-in machine's firewall is facts of machine/facts.txt:
// "firewall.profiles" (the current profile bits: 1 domain, 2 private, 4
// public), "firewall.enabled" (bits of the profiles whose firewall is on),
// "firewall.blockOutbound" (bits of the profiles that block outgoing
// connections by default), and "firewall.rule.<n>" = "<enabled 0|1> <action
// 0 block|1 allow> <direction 1 in|2 out> <application path>" (the path
// "-" for a rule of no program). "firewall.unavailable" = an HRESULT in
// hexadecimal makes creating the policy fail (the firewall service
// stopped). A machine without these facts has the firewall on for its one
// current profile, private, allowing outgoing connections, and no rules.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/result.h"

namespace platform::net {

inline constexpr std::uint32_t fwProfileDomain = 1;
inline constexpr std::uint32_t fwProfilePrivate = 2;
inline constexpr std::uint32_t fwProfilePublic = 4;
inline constexpr std::uint32_t fwActionBlock = 0;
inline constexpr std::uint32_t fwActionAllow = 1;
inline constexpr std::uint32_t fwDirectionIn = 1;
inline constexpr std::uint32_t fwDirectionOut = 2;

struct FirewallRule {
    bool enabled = false;
    std::uint32_t action = fwActionAllow;
    std::uint32_t direction = fwDirectionIn;
    std::string applicationName;  // empty when the rule names no program
};

struct FirewallPolicy {
    std::uint32_t currentProfiles = fwProfilePrivate;
    std::uint32_t enabledProfiles = fwProfileDomain | fwProfilePrivate | fwProfilePublic;
    std::uint32_t blockOutboundProfiles = 0;
    std::vector<FirewallRule> rules;  // in enumeration order

    bool firewallEnabled(std::uint32_t profile) const { return (enabledProfiles & profile) != 0; }
    std::uint32_t defaultOutboundAction(std::uint32_t profile) const {
        return (blockOutboundProfiles & profile) != 0 ? fwActionBlock : fwActionAllow;
    }
};

// Fails with the HRESULT CoCreateInstance would give.
Result<FirewallPolicy> firewallPolicy();

}  // namespace platform::net
