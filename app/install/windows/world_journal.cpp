// The placement journal's side of a run: each copy's state as the engine
// moves it.
#include "app/install/placement_journal.h"
#include "app/install/windows/win_world.h"

namespace torva::nexory {

bool WinWorld::journal(const replace::Request& request, const replace::Copy& copy, const char* state,
                       const replace::StepResult& result) {
    // Without a data folder journalling is off.
    if (ground.dataFolder.empty()) return true;
    // A copy set aside beside the new one (another place of the format): the
    // record says where the new copy goes, from before it is placed.
    replace::StepResult recorded = result;
    if (const auto target = targetFolders.find(copy.format);
        !copy.atPlace && target != targetFolders.end() && recorded.placedAt.empty()) {
        const std::string place = pluginPath(target->second);
        if (!place.empty()) recorded.placedAt = place;
    }
    std::lock_guard lock(migration::journalLock());
    migration::Journal journal = migration::readJournal(ground.dataFolder);
    migration::journalEntry(journal, copy, request, state, recorded);
    return migration::writeJournal(ground.dataFolder, journal);
}

}  // namespace torva::nexory
