#pragma once
// GetAdaptersAddresses: the machine's network adapters. The stand-in
// machine's adapters are facts of machine/facts.txt, never the host's
// interfaces: "adapter.<n>" = "<operational status> <interface type>
// <unicast address count> <description>" (status 1 up, 2 down; types as
// IF_TYPE_*: 6 Ethernet, 23 PPP, 24 loopback, 53 proprietary virtual, 71
// wireless).
#include <cstdint>
#include <string>
#include <vector>

namespace platform::net {

inline constexpr std::uint32_t ifOperStatusUp = 1;
inline constexpr std::uint32_t ifTypeEthernet = 6;
inline constexpr std::uint32_t ifTypePpp = 23;
inline constexpr std::uint32_t ifTypeSoftwareLoopback = 24;
inline constexpr std::uint32_t ifTypePropVirtual = 53;

struct Adapter {
    std::uint32_t operStatus = 0;
    std::uint32_t ifType = 0;
    int unicastAddresses = 0;
    std::string description;  // UTF-8
};

std::vector<Adapter> adapterAddresses();

}  // namespace platform::net
