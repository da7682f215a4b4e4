#pragma once
// The signer table that former AAX binaries are judged with: the roots the
// maker signed its former AAX builds under (two rows, the first with the
// identity usage its signers list).
//
// A release build gives the maker's values as compile definitions
// (NEXORY_FORMER_AAX_ROOT_1, NEXORY_FORMER_AAX_USAGE, NEXORY_FORMER_AAX_ROOT_2);
// the local test build signs its former fixtures with its own maker roots,
// so it pins those.
#include <array>

#include "common/signing/publisher_signature.h"

namespace torva::nexory::legacywin {

#ifdef NEXORY_FORMER_AAX_ROOT_1
inline constexpr char formerAaxRoot1[] = NEXORY_FORMER_AAX_ROOT_1;
inline constexpr char formerAaxUsage[] = NEXORY_FORMER_AAX_USAGE;
inline constexpr char formerAaxRoot2[] = NEXORY_FORMER_AAX_ROOT_2;
#else
inline constexpr const char* formerAaxRoot1 = signing_settings::pinnedRoot1Sha256;
inline constexpr const char* formerAaxUsage = signing_settings::identityUsage;
inline constexpr const char* formerAaxRoot2 = signing_settings::pinnedRoot2Sha256;
#endif

inline constexpr std::array<PinnedSigner, 2> formerAaxSigners = {{
    {formerAaxRoot1, formerAaxUsage},
    {formerAaxRoot2, {}},
}};

}  // namespace torva::nexory::legacywin
