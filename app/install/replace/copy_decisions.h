#pragma once
// The check phase of a replacement and the decision about every copy of the
// product already on the computer: leave it, set it aside, keep its format
// as it stands, ask the user, or stop. Only reads the World.
#include <vector>

#include "app/install/replace/run_state.h"

namespace torva::nexory::replace {

// Targets, the formats that install here, refused folders, the first copy
// decisions and the preparation; or `stop` set with the failing step.
RunState checkRequestFormats(World& world, const Request& request);

// Recomputes the decisions of the state from the copies just read; may end
// the run through failStep.
void copyDecisions(const Request& request, const std::vector<Copy>& copies, RunState& state);

}  // namespace torva::nexory::replace
