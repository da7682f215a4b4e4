#pragma once
// "migration-attempts.json": the last twenty migrations with their outcome
// and steps, written once per finished migration, read by the trace, the
// list of migrated products and the diagnostic. Also the two questions the
// shell asks of the migration's files: is a copy being set aside, and which
// current products the migration installed.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/install/placement_journal.h"

namespace torva::nexory::migration {

struct Attempt {
    std::int64_t at = 0;  // ms since 1970
    juce::String outcome, failure;
    bool betas = false;
    int failures = 0;
    juce::String nexory, note;
    struct Step {
        juce::String product, identity, state, format;
    };
    std::vector<Step> steps;
};

inline constexpr std::size_t attemptsKept = 20;
inline constexpr std::size_t attemptSteps = 12;

std::vector<Attempt> loadAttempts(const std::string& settingsFolder);
// "no settings folder", "settings folder not made", "file not written".
bool recordAttempt(const std::string& settingsFolder, Attempt attempt, std::string* error = nullptr);

// 0 nothing half done, 1 a former copy is being set aside, 2 cannot tell.
int pendingAside(const std::string& settingsFolder);

// Current product names: the steps done of the attempts and the journal's
// "installed" records that no installer operation made.
std::set<juce::String> migratedProducts(const Journal& journal, const std::vector<Attempt>& attempts);

}  // namespace torva::nexory::migration
