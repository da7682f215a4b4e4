#include "platform/network/loopback_owners.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>


namespace platform::net {
namespace {

// "0100007F:1F90" (IPv4) or the IPv4-mapped IPv6 form, as the host's table writes 127.0.0.1:8080.
bool isLoopbackEnd(const std::string& end, std::uint16_t port) {
    const auto colon = end.find(':');
    if (colon == std::string::npos) return false;
    const std::string address = end.substr(0, colon);
    unsigned long parsed = 0;
    try {
        parsed = std::stoul(end.substr(colon + 1), nullptr, 16);
    } catch (...) {
        return false;
    }
    if (parsed != port) return false;
    return address == "0100007F" || address == "0000000000000000FFFF00000100007F";
}

// The uid owning the socket whose local end is the client's, from one table.
std::optional<std::uint32_t> ownerIn(const char* table, std::uint16_t clientPort, std::uint16_t serverPort) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits;
        std::uint32_t uid = 0;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid)) continue;
        if (isLoopbackEnd(local, clientPort) && isLoopbackEnd(remote, serverPort)) return uid;
    }
    return std::nullopt;
}

}  // namespace

bool loopbackClientIsOurs(std::uint16_t clientPort, std::uint16_t serverPort) {
    std::optional<std::uint32_t> owner = ownerIn("/proc/net/tcp", clientPort, serverPort);
    if (!owner) owner = ownerIn("/proc/net/tcp6", clientPort, serverPort);
    return owner && *owner == ::geteuid();
}

}  // namespace platform::net
