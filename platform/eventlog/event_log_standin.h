#pragma once
// Stand-in only: the machine writes events into its log (what Windows Error
// Reporting and the system's detectors do on Windows). Tests and tools call
// it; product code reads the log through event_log.h.
#include <cstdint>
#include <string_view>

#include "platform/base/result.h"

namespace platform::evt {

// Appends one event's XML to a channel, making the channel when new, and
// answers the record number it was given. Written under a temporary name
// and moved into place, numbered under the channel's lock.
Result<std::uint64_t> writeEvent(std::string_view channel, std::string_view xml);

}  // namespace platform::evt
