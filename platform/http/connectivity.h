#pragma once
// The Network List Manager's connectivity of the stand-in machine
// (INetworkListManager::GetConnectivity): NLM_CONNECTIVITY bits, read from
// "<root>/network/connectivity" (one decimal or "0x" hexadecimal number).
// Without the file the machine is connected to the internet over IPv4 and
// IPv6 (0x440); a file that holds no such number makes the query fail with
// E_FAIL, as a system without the manager does.
#include <cstdint>

#include "platform/base/result.h"

namespace platform::http {

inline constexpr std::uint32_t ipv4Internet = 0x40;
inline constexpr std::uint32_t ipv6Internet = 0x400;
inline constexpr std::uint32_t queryFailed = 0x80004005u;  // E_FAIL

Result<std::uint32_t> networkConnectivity();

}  // namespace platform::http
