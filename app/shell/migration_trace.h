#pragma once
// What the shell records when the migration engine's state changes: the
// usage count and incident of the outcome, and the trace (gesture, log line
// and one entry of migration-attempts.json).
#include <optional>
#include <string>
#include <vector>

#include "app/reports/incident.h"
#include "app/store/migration_snapshot.h"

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

}  // namespace torva::nexory::ui
