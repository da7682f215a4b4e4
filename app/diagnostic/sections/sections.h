#pragma once
// The section bodies of the run that read the application's own files, the
// plug-in folders, the crash reports and the DAWs' files, and the pieces of
// them that tests look at one by one.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/diagnostic/probes/file_probes.h"
#include "app/diagnostic/base/places.h"
#include "app/diagnostic/base/section.h"

namespace torva::nexory::diagnostic {

// One try of the migration, as the migration's own reader of
// "migration-attempts.json" gives it (file order, at most the last 20).
struct MigrationAttempt {
    struct Step {
        std::string product, identity, state, format;
    };
    std::int64_t at = 0;  // milliseconds since 1970
    std::string outcome, failure;
    bool betas = false;
    int failures = 0;  // failures in a row
    std::string nexory, note;
    std::vector<Step> steps;
};
using AttemptsReader = std::function<std::vector<MigrationAttempt>(const File& appData)>;

// The settings files, gestures, migration journal and attempts, log tails
// and agent facts. An empty reader reads no attempts.
void nexory(Env& env, Section& section, const AttemptsReader& attempts);
void addLog(const Env& env, juce::var& logs, const char* name, const File& file, std::size_t maxLines);
// The journal's lines of the last 30 days within the budget, parsed; `cut`
// is the number dropped, -1 when the journal is over 10 MiB.
std::vector<juce::var> readGestures(const File& appData, std::int64_t budgetBytes, std::int64_t nowMs, int* cut);

struct FoundPlugin {
    platform::PlaceEntry place;
    File file;
    PluginIdentity identity;
    std::string edition;  // "harbelle", "former", "former-beta", "torva" or "" (another maker's)
};

void plugins(Env& env, Section& section);
void findPlugins(const Env& env, const platform::PlaceEntry& place, const File& folder, int depth, int& visits,
                 std::vector<FoundPlugin>& found, std::set<std::string>& seen);
std::string editionOf(const PluginIdentity& identity, const File& file);
juce::var duplicateGroup(const std::string& key, const std::vector<const FoundPlugin*>& group);
// The reserve folders and the copies set aside in them, into "leftovers".
void reserveFolders(const Env& env, Section& section);
// A 15-character "YYYYMMDD-hhmmss" name read as UTC, in ms; none otherwise.
std::optional<std::int64_t> operationStamp(std::string_view name);

void crashes(Env& env, Section& section);
std::string today();
bool isOursModule(Env& env, std::string_view module, std::string_view path);

void dawLogs(Env& env, Section& section);

// "%Y-%m-%d %H:%M" in local time of a time in ms since 1970.
juce::String localMinutes(std::int64_t ms);
// The file's extension with its dot, as named ("" when none).
std::string extensionOf(const File& file);
std::string stemOf(const File& file);

}  // namespace torva::nexory::diagnostic
