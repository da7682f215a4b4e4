#pragma once
// Who is at the other end of a loopback TCP connection: GetExtendedTcpTable
// (TCP_TABLE_OWNER_PID_CONNECTIONS) names the process that owns a
// connection's local end, and that process's token its account (which a
// standard user can open only for a process of her own). The stand-in reads
// the host's own table (/proc/net/tcp and tcp6), which knows each socket's
// owner uid: the account a uid plays (without real uids every account is
// the one host uid, and then "ours" is all that can be told).
#include <cstdint>

namespace platform::net {

// Whether the process holding the 127.0.0.1:`clientPort` end of a
// connection to our 127.0.0.1:`serverPort` runs as this process's own
// account. False when the table has no such connection.
bool loopbackClientIsOurs(std::uint16_t clientPort, std::uint16_t serverPort);

}  // namespace platform::net
