#pragma once
// The migration's elevated steps: legacy requests to the updater service
// under grants of the agent, putting one former copy back whichever way it
// was set aside, the test made before a restore, and the finishing of what
// an earlier run left half done. Worker thread only; all outcomes are words.
#include <string>
#include <vector>

#include "app/install/placement_journal.h"
#include "app/migration/former_scan.h"
#include "app/migration/migration_plan.h"

namespace torva::nexory::migration {

// "legacy-" + word + "-" + each non-empty part.
std::string legacyRequestId(const std::string& word, const std::vector<std::string>& parts);

// Empty "<id>.req" files in the pending folder, each after its grant; a
// refused or denied grant writes nothing for its id.
std::vector<std::string> writeLegacyRequests(const std::string& pendingFolder, const std::vector<std::string>& ids);
// One answer per id (empty: none). The updater runs once, and only when
// every request got its file; the files are removed afterwards.
std::vector<std::string> sendLegacyRequests(const Roots& roots, const std::vector<std::string>& ids);
// Legacy requests left behind at least 60 s ago (or stamped in the future).
void removeStaleRequests(const Roots& roots);

// The folder a copy of the store came from ("origin.txt" of exactly one line).
std::string originFolder(const std::string& store, const std::string& stamp, const std::string& format);

// "done", "absent", "occupied", "failed", "unknown", "day-unknown", an
// updater answer word, or empty.
std::string putBackOne(const Record& record, const Roots& roots);
// "reserve-not-readable", "not-in-the-reserve", "its-folder-is-missing", or empty.
std::string restoreObstacle(const Record& record, const std::vector<StoreEntry>& entries, const Roots& roots);

// Copies the journal still shows "started" or "aside" are confirmed or put back.
void putBackUnfinished(const Roots& roots, const std::string& settingsFolder);

}  // namespace torva::nexory::migration
