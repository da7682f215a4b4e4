#pragma once
// The legacy store "Updates\removed\legacy": one entry folder per move, named
// by its UTC second ("YYYYMMDD-hhmmss"), the index of the copies it keeps
// ("index.txt") and the list of what the purge threw away ("purged.txt").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"
#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_step_result.h"

namespace torva::nexory::legacywin {

// More than 30 days before now, and 60 s ahead of it, in FILETIME units.
inline constexpr platform::FileTime expiryAge = 25920000000000ull;
inline constexpr platform::FileTime futureTolerance = 600000000ull;
inline constexpr std::size_t purgedLinesKept = 256;

bool storeReady(const Places& places);
// Makes one store folder ready: created when missing, then a folder, not a
// link and admin-only. A refusal is logged when a label is given.
bool checkStore(std::string_view folder, const Places& places, std::string_view label = {});
// "legacy store refused: <label> <reason>, answer denied" through places.log.
void storeRefused(const Places& places, std::string_view label, std::string_view folder, platform::WinCode error);

// 15 characters, '-' at index 8, digits elsewhere.
bool hasStampForm(std::string_view text) noexcept;
// The entry folders of the store, ascending.
std::vector<std::string> storeEntries(std::string_view store);
std::string entryStamp(platform::FileTime time);
std::optional<platform::FileTime> parseStamp(std::string_view text);

struct StoredCopy {
    std::string holdingFolder;  // empty when nothing was found
    std::string label;
    std::string kind;
};
StoredCopy findStoredCopy(std::string_view store, std::string_view stamp, std::string_view formatId,
                          std::string_view fileName);

struct IndexedCopy {
    std::string stamp;
    std::string productId;
    std::string formatId;
    std::string line() const { return stamp + " " + productId + " " + formatId; }
};
// The former copies lying directly in the entry's format folders.
std::vector<IndexedCopy> storedCopies(std::string_view store, std::string_view stamp);

void writeIndex(const Places& places);
LegacyStepResult purgeStore(const Places& places, platform::FileTime now);
// Removes the entry's empty sub-folders (and those holding only
// "origin.txt"), then the entry itself when it is empty.
void pruneEntry(std::string_view entry);

}  // namespace torva::nexory::legacywin
