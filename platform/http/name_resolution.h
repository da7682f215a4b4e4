#pragma once
// getaddrinfo for the stand-in machine: a name resolves through the host
// table of the HTTPS layer (network/hosts) and nowhere else, so a lookup
// never leaves the machine. A listed name answers its loopback address;
// an IPv4 literal answers itself; anything else fails with WSAHOST_NOT_FOUND.
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>

#include "platform/base/result.h"

namespace platform::http {

inline constexpr WinCode hostNotFound = 11001;  // WSAHOST_NOT_FOUND

// The IPv4 addresses of a name, dotted.
Result<std::vector<std::string>> resolveHostName(std::string_view name, std::uint16_t port);

}  // namespace platform::http
