#pragma once
// What the shell records when the migration engine's state changes: the
// usage count and incident of the outcome, and the trace (gesture, log line
// and one entry of migration-attempts.json); and whether the migration
// screen is wanted after the change.
#include <optional>
#include <string>
#include <vector>

#include "app/reports/incidents/incident.h"
#include "app/store/catalogue/migration_snapshot.h"

namespace torva::nexory::ui {

struct MigrationSummary {
    std::vector<std::string> tags;
    std::optional<incidents::Incident> incident;
};

// The failure stage as the trace and the log lines name it: "none" for 0,
// else the installer's stage word.
std::string failureStageName(int stage);

// Outcome "done", "failed" or "failedUnrestored"; any other word: nothing.
MigrationSummary migrationSummary(const std::string& outcome, const std::string& stage,
                                  const std::vector<std::string>& failedSteps, int failuresInARow,
                                  const std::string& detail);

// The usage count and, through the incident hooks, the summary of a new state.
void migrationOutcome(const migration::Snapshot& snapshot,
                      const std::function<void(const std::string&, const std::string&, long long)>& usage);
// The gesture, the log line of a failure and the attempt record; the
// settings folder may be empty (no attempt is kept).
void migrationTrace(const migration::Snapshot& snapshot, bool betasAsked, const std::string& settingsFolder,
                    std::int64_t nowMs);

// The shell's marks of the migration screen: it is to be shown, the user
// went from it to another page, the user dismissed it for this run.
struct MigrationMarks {
    bool shown = false;
    bool aside = false;
    bool dismissed = false;
};

// The screen has something to show: a migration waiting for a DAW, running
// or failed, or, when found, a product ready to move (a beta one too).
bool migrationScreenHasWork(const migration::Snapshot& snapshot);
// The marks after a change of the snapshot. The screen is wanted while the
// migration waits for a DAW, runs or failed, and when found with a product
// ready that is not a beta; a dismissal holds while found or failed and
// ends with a wait, a run or a failure not put back. Unwanted, the screen is
// no longer shown (a finished one stays for its finale); waiting, running
// and done bring the user back from another page.
MigrationMarks migrationMarksAfter(const migration::Snapshot& snapshot, MigrationMarks marks);

}  // namespace torva::nexory::ui
