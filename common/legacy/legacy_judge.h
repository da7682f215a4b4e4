#pragma once
// The two judges of former copies: the copy of one product in one folder
// (inspectPlace), and one entry of a labelled folder (judgeBinary), with the
// proof that a binary is a known former release.
#include <string>
#include <string_view>

#include "common/legacy/legacy_places.h"
#include "common/legacy/legacy_tables.h"

namespace torva::nexory::legacywin {

inline constexpr int placeAbsent = 0;
inline constexpr int placeFormerCopy = 1;
inline constexpr int placeOther = 2;
inline constexpr int placeRefused = 3;

// 0 absent, 1 a former copy (its entry path in *copyPath), 2 something else
// is there, 3 the place or the copy is not safe to touch.
int inspectPlace(const LegacyProduct& product, const LegacyFormat& format, std::string_view folder,
                 const Places& places, std::string* copyPath);

inline constexpr int verdictOurs = 0;
inline constexpr int verdictUnknown = 1;
inline constexpr int verdictNotOurs = 2;

struct LegacyVerdict {
    int kind = verdictNotOurs;
    std::string word;                      // "harbelle", "former", "beta", "unknown" or empty
    const LegacyProduct* product = nullptr;
    std::string productId, version, buildId;  // of the identity record ("harbelle" only)
    bool otherPublisher = false;
    std::string reason;  // set exactly when kind is 2
};

// An empty expected name matches nothing (the updater's steps give none).
LegacyVerdict judgeBinary(std::string_view folder, std::string_view entryName, std::string_view formatId,
                          const Places& places, std::string_view expectedName = {});

// AAX: the maker's signature under the former AAX roots; other formats: the
// whole binary's SHA-256 in the known releases.
bool isFormerRelease(const Places& places, std::string_view productId, std::string_view formatId,
                     std::string_view binary);

}  // namespace torva::nexory::legacywin
