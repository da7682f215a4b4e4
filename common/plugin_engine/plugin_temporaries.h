#pragma once
// The placement's own temporary names beside the plug-ins: a new binary
// arrives as <name>.harbelle-new-<stamp>, a former one steps aside as
// <name>.harbelle-old-<stamp>. Whoever walks plug-in folders tells them by
// these names and never takes them for copies.
#include <string_view>

namespace torva::nexory::plugins {

inline constexpr std::string_view ownMarker = ".harbelle-";
inline constexpr std::string_view newMarker = ".harbelle-new-";
inline constexpr std::string_view oldMarker = ".harbelle-old-";

// base (ignoring case) + marker (exact) + 16 lower-case hex digits + '-' + 1..10 digits.
bool isTemporaryNameOf(std::string_view name, std::string_view base, std::string_view marker);

// A plain folder whose tree (at most 64 entries, no link) holds only files
// named <bundle name>.harbelle-new-<stamp>; folders are passed over. What an
// interrupted placement leaves of a bundle.
bool bundleHoldsOnlyNewFiles(std::string_view bundle);

}  // namespace torva::nexory::plugins
