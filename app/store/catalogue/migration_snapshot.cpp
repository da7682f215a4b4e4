/*
 * Turns the migration's state numbers and step states into fixed words.
 */
#include "app/store/catalogue/migration_snapshot.h"

namespace torva::nexory::migration {

const char* stateName(int state) {
    // Indexed by Snapshot::state, so the order must follow those numbers, and a new state needs
    // the bound 8 below raised too.
    static const char* const names[] = {"checking", "nothing", "found",   "waitingForDaw",   "serviceMissing",
                                        "running",  "done",    "failed",  "failedUnrestored"};
    return state >= 0 && state <= 8 ? names[state] : "unknown";
}

const char* stepWord(StepState state) {
    switch (state) {
    case StepState::waiting: return "waiting";
    case StepState::running: return "running";
    case StepState::done: return "done";
    case StepState::failed: return "failed";
    case StepState::keptByAnswer: return "kept-by-answer";
    }
    return "waiting";
}

}  // namespace torva::nexory::migration
