#pragma once
// What one worker pass carries between its steps.
#include <cstdint>
#include <string>

#include "app/reports/usage/usage_sender.h"
#include "common/usage/usage_counts.h"

namespace torva::nexory::usage {

// Written into every agent position a pass makes.
inline constexpr std::int64_t positionCount = 1073741824;

struct Sender::AgentRead {
    bool read = false;         // the counts were read in this pass
    bool startFailed = false;  // a new position could not be started
    bool ended = false;        // the pass lost its footing while starting one
    std::string since;         // the acknowledged day the read started after
    ::usage::ParsedCounts counts;
};

}  // namespace torva::nexory::usage
