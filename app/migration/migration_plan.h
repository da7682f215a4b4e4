#pragma once
// What every migration job starts from (the plan), and the look: the lists
// of the snapshot made from the copies found, the journal and the stores of
// set-aside copies, plus the account reserve's purge.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/placement_journal.h"
#include "app/migration/former_scan.h"
#include "app/store/folders/folder_settings.h"
#include "app/store/catalogue/migration_snapshot.h"

namespace torva::nexory::migration {

struct Plan {
    bool betas = false;
    juce::String text;                          // the store origin the installs go through
    std::map<juce::String, juce::var> deliveries;  // current product name -> its delivery; void when none
    folders::Settings folders;

    juce::var deliveryOf(const juce::String& name) const;
};

inline constexpr std::int64_t keptMs = 30LL * 24 * 3600 * 1000;
inline constexpr std::int64_t retryDueMs = 604800000;

// The distinct lower-cased "format" values of the delivery's "artifacts";
// none when it has no such array.
juce::StringArray formatsOf(const juce::var& delivery);
bool hasArtifacts(const juce::var& delivery);

// "YYYYMMDD-HHMMSS" read as UTC, in ms; 0 when malformed.
std::int64_t stampMs(const std::string& stamp);

// The greatest `at` of the identity's "installed" records, 0 when none.
std::int64_t lastInstalled(const Journal& journal, const juce::String& identity);
// The latest restored entry of the identity (greatest at, first of equals).
const Restored* latestRestored(const Journal& journal, const juce::String& identity);
// Put back after its last install and not asked for again.
bool putBackSinceInstall(const Journal& journal, const juce::String& identity);
// What a restore puts back: for each place of the identity (format, where
// and path), its latest record (greatest `at`, the later of equals) when
// that one is "installed" with a stamp. A migration run again over a
// former copy put back by hand sets the same place aside once more: the
// older records of that place are history, their copies never go back.
std::vector<Record> restorableRecords(const Journal& journal, const juce::String& identity);

struct StoreEntry {
    std::string stamp, product, format;
};
// "index.txt" of a store: "<stamp> <product> <format>" lines of known
// products and Windows formats (at most 4096 lines read).
std::vector<StoreEntry> readStoreIndex(const std::string& store);
// The user store's entries, then the computer store's.
std::vector<StoreEntry> storeEntries(const Roots& roots);

// The record's set-aside copy is still in a store.
bool copyStillKept(const Record& record, const std::vector<StoreEntry>& entries, const Roots& roots);

struct LookLists {
    std::vector<Snapshot::Item> items;
    bool betasFound = false;
    std::vector<Snapshot::Restorable> restorables;
    std::vector<Snapshot::Restored> retryCards;
};
LookLists lookLists(const Plan& plan, const std::vector<Copy>& copies, const Journal& journal,
                    const std::vector<StoreEntry>& entries, const Roots& roots, std::int64_t nowMs);

struct PurgeResult {
    int removed = 0, failed = 0;
    int firstError = 0;
};
// Day folders of the reserve more than 30 days old (their names read as UTC).
PurgeResult purgeReserveDays(const std::string& folder, std::int64_t nowSeconds);

// The gesture of one former copy put back or confirmed.
void reportStep(const std::string& step, const Record& record, const std::string& answer);

}  // namespace torva::nexory::migration
