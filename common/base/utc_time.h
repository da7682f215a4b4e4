#pragma once
// ISO 8601 UTC times of instants, as the logs and the store's texts write them.
#include <cstdint>
#include <string>

namespace torva::nexory {

// "YYYY-MM-DDTHH:MM:SSZ" of an instant in seconds since 1970 UTC (before 1970 too).
std::string isoUtcTime(std::int64_t secondsSince1970);

}  // namespace torva::nexory
