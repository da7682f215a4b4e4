#pragma once
// The four legacy steps that move former copies between the plug-in folders
// and the legacy store: aside and restore (a product in the usual folder of
// a format), put-aside and put-back (one named file of a labelled folder).
#include <string_view>

#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_step_result.h"

namespace torva::nexory::legacywin {

inline constexpr int stampCandidates = 120;
inline constexpr int moveAttemptsIntoStore = 10;

LegacyStepResult asideCopy(std::string_view productId, std::string_view formatId, const Places& places);
LegacyStepResult restoreCopy(std::string_view productId, std::string_view formatId, const Places& places);
LegacyStepResult putAsideCopy(std::string_view label, std::string_view formatId, std::string_view fileName,
                              bool agreed, const Places& places);
LegacyStepResult putBackCopy(std::string_view stamp, std::string_view formatId, std::string_view fileName,
                             const Places& places);

// The second half of aside and put-aside: a new entry (or a free place in
// one of this second's entries), then up to ten moves.
LegacyStepResult moveIntoStore(std::string_view source, std::string_view fileName, std::string_view subFolder,
                               std::string_view formatId, std::string_view placeFolder, const Places& places);

}  // namespace torva::nexory::legacywin
