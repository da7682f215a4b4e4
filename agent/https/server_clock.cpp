// The local UTC clock and the one corrected by the web API's Date header.
#include "agent/https/server_clock.h"

#include <atomic>
#include <chrono>

namespace torva::nexory {
namespace {

// Server time minus local time; one value written whole by any caller.
std::atomic<std::int64_t> clockOffset{0};

constexpr std::int64_t earliestServerTime = 1577836800;               // 2020-01-01T00:00:00Z
constexpr std::int64_t latestServerTime = 1577836800 + 2524608000LL;  // 2100-01-01T00:00:00Z

}  // namespace

std::int64_t localUnixTime() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t serverTime() { return localUnixTime() + clockOffset.load(); }

void noteServerTime(std::int64_t server, std::int64_t local) {
    if (server < earliestServerTime || server > latestServerTime || local <= 0) return;
    clockOffset.store(server - local);
}

}  // namespace torva::nexory
