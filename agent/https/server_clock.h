#pragma once
// Clocks, Unix seconds: the local UTC clock, and the same corrected by the
// web API's Date header (the store's clock decides the ages of statements
// and signatures).
#include <cstdint>

namespace torva::nexory {

std::int64_t localUnixTime();
std::int64_t serverTime();
// Keeps server minus local time when the server's time is plausible (2020 to 2100).
void noteServerTime(std::int64_t server, std::int64_t local);

}  // namespace torva::nexory
