#pragma once
// Puts the program restores and the application and agent updates into the
// updater's run steps: the run's pending folder, the service log and the
// real waits and publisher check.
#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/programs/program_update.h"
#include "updater/run/updater_main.h"

namespace torva::nexory::updates {

// `wait`: the waits of the updates (real sleeps when empty).
void addProgramUpdateSteps(ProgramSteps& steps, RunWait wait = {});

// The pending-folder read of a pass, as the program updates take it: the
// names they ask for ("update.zip", ...) read from the set of `stem` (in its
// folder "update-<attempt>", else "update-<attempt>.zip"; the fixed names
// when the stem is the subject).
PendingReader pendingReaderOf(PendingFolder& folder, std::string stem = {});

// One program update for every hand-over set of its subject in the folder, at
// most `handOverSetsPerPass`, taken in turn by owner: each set's files read
// together, never one set's with another's; a set's folder is removed after. The lines of a set of an attempt
// begin with its stem ("update-<attempt> installed 1.0.65"), which is how its
// writer finds its answer; the first set's line is the result's line, the
// others follow in its extra lines.
inline constexpr std::size_t handOverSetsPerPass = 4;
UpdateResult applyEachSet(PendingFolder& folder, std::string_view subject,
                          const std::function<UpdateResult(const PendingReader&)>& apply);

// The version text of a program image ("a.b.c"), none when it carries none.
std::optional<std::string> versionTextOfImage(const std::vector<std::uint8_t>& image);

}  // namespace torva::nexory::updates
