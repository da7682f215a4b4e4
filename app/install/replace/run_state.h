#pragma once
// The replacement engine's working record for one run, and the small steps
// that the run and its copy decisions share.
#include <string>
#include <vector>

#include "app/install/replace/replace_model.h"

namespace torva::nexory::replace {

struct RunState {
    Outcome outcome;
    std::vector<std::string> installHere;  // formats whose target folder is usable
    std::vector<std::string> toInstall;    // formats the copy decisions keep for installing
    std::vector<std::string> firstPass;    // toInstall of the pass before the download
    std::vector<std::string> keptSame;     // formats whose same build already stands in place
    std::vector<Copy> toSetAside;
    bool stop = false;  // the run has ended and outcome is final
};

// Ends the run before anything changed.
void failStep(RunState& state, const Step& step);

// Asks the World to prepare; copies that wait for an answer then end the
// run with code 2 (preparation is checked before the user is asked).
void prepareRequest(World& world, const Request& request, RunState& state);

// The part of a path before its last slash or backslash; empty without one.
std::string splitLastPathPart(const std::string& path);

// Exact, case-sensitive membership.
bool listHas(const std::vector<std::string>& list, const std::string& text);

}  // namespace torva::nexory::replace
