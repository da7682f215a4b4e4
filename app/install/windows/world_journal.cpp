// The placement journal's side of a run: each copy's state as the engine
// moves it.
#include "app/install/placement_journal.h"
#include "app/install/windows/win_world.h"

namespace torva::nexory {

bool WinWorld::journal(const replace::Request& request, const replace::Copy& copy, const char* state,
                       const replace::StepResult& result) {
    // Without a data folder journalling is off.
    if (ground.dataFolder.empty()) return true;
    std::lock_guard lock(migration::journalLock());
    migration::Journal journal = migration::readJournal(ground.dataFolder);
    migration::journalEntry(journal, copy, request, state, result);
    return migration::writeJournal(ground.dataFolder, journal);
}

}  // namespace torva::nexory
