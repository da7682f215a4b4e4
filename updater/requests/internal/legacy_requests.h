#pragma once
// The legacy pass of an updater run: the empty "legacy-<step>.req" files of
// the pending folder, each allowed by a legacy grant of its name, run in
// phase order and answered with one outcome line each.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_uninstall_keys.h"
#include "common/grants/grant.h"
#include "updater/requests/pending_folder.h"

namespace torva::nexory::legacywin {

inline constexpr std::size_t pendingNamesLooked = 1024;
inline constexpr std::size_t legacyRequestsPerPass = 64;
inline constexpr std::uint64_t legacyRequestBytes = 4096;

struct LegacyRequest {
    // First form: aside, restore, programs-aside, programs-restore, purge.
    std::string_view step, product, format;
    bool firstForm = false;
    // Copy form: put-aside, put-back.
    std::string_view copyStep, label, copyFormat, fileName, stamp;
    bool agreed = false;
    bool copyForm = false;
    bool granted = false;
};

// Each parser fills its own form of the record; the views point into `name`.
bool parseStepName(std::string_view name, LegacyRequest& request);
bool parseCopyStepName(std::string_view name, LegacyRequest& request);

// aside and put-aside 0, programs-aside 1, restore and put-back 2,
// programs-restore 3, purge 4.
int stepPhase(const LegacyRequest& request);
// The request's name without ".req", rebuilt from its parts.
std::string answerId(const LegacyRequest& request);

std::vector<std::string> runRequests(updates::PendingFolder& pending, const Places& places,
                                     const UninstallRoots& roots, const updates::grant::Lookup& grantLookup);

// The service view over the "Updates\removed" folder and the machine's
// uninstall roots; the caller appends the lines to the run's outcome.
std::vector<std::string> applyLegacyRequests(updates::PendingFolder& pending, std::string_view removedFolder,
                                             const updates::grant::Lookup& grantLookup,
                                             const plugins::EngineSeams& engine);

}  // namespace torva::nexory::legacywin
