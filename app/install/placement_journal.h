#pragma once
// "migration.json": the journal of plug-in copies that install runs moved
// out of their place, where each is kept and in which state, and the
// restores the user made. Written whole under journalLock; plain reads see
// the old or the new file, never half of one.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/replace/replace_model.h"

namespace torva::nexory::migration {

inline constexpr std::size_t journalFileLimit = 1048576;

struct Record {
    juce::String identity, format, state, stamp, where;
    std::int64_t at = 0;  // milliseconds since 1970 UTC
    juce::String kind, product, bundle, path, token, operation;
    juce::String placed;  // the new copy the operation placed elsewhere, for a copy set aside beside it
};

struct Restored {
    juce::String identity, reason;
    std::int64_t at = 0;
    bool cardSeen = false;
};

struct Journal {
    std::vector<Record> records;
    std::vector<Restored> restored;
};

// Held for every read-change-write of the file.
std::mutex& journalLock();

// The journal in `folder` (Windows form); empty when missing, larger than
// 1 MiB, unreadable or of another version.
Journal readJournal(const std::string& folder);
// Writes the whole journal; false when the folder or the file could not be
// written (the file then stays as it was). A file there that reads as no
// journal is first renamed "migration.json.unreadable-<stamp>" and logged.
bool writeJournal(const std::string& folder, const Journal& journal);
// The change of one journal call: "back" drops the copy's record of this
// operation; any other state makes or updates it ("kept" is "installed").
void journalEntry(Journal& journal, const replace::Copy& copy, const replace::Request& request, const std::string& state,
                  const replace::StepResult& result);

}  // namespace torva::nexory::migration
