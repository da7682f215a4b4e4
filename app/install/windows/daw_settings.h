#pragma once
// Readers of the plug-in folder settings other hosts keep: REAPER's
// "reaper.ini", Ableton Live's "Preferences.cfg", Studio One's plug-in
// settings, FL Studio's plug-in search paths. Each reads bytes that anyone
// may have written, within fixed caps, and returns its own list of places.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/install/found_place.h"

namespace torva::nexory {

inline constexpr std::size_t placesLimit = 64;
inline constexpr std::size_t settingsFileLimit = 4194304;
inline constexpr std::size_t folderTextLimitBefore = 1600;  // bytes before cleaning
inline constexpr std::size_t folderTextLimitAfter = 400;    // code points after

// The folder text trimmed and unquoted, or nothing when it is refused:
// network and URL forms, relative texts, control bytes, too long. A leading
// "~/" is expanded only with a home folder that begins with "/".
std::optional<std::string> isNetworkPath(std::string_view text, std::string_view home);

// The union of two formats texts, in the order vst2 vst3 clap aax au; words
// outside that list go.
std::string mergeFormats(std::string_view a, std::string_view b);

// Two folder texts name one place when their keys are equal.
std::string placeKey(std::string_view folder);

// Cleans and appends to a reader's own list (at most 64 places); a place
// already listed gets the formats merged.
void addFolderText(std::vector<FoundPlace>& list, std::string_view text, std::string_view home,
                   std::string_view formats, std::string_view source);

std::vector<FoundPlace> reaperFolders(std::string_view ini);
std::vector<FoundPlace> abletonFolders(std::string_view preferences);
std::vector<FoundPlace> studioOneFolders(std::string_view settings, std::string_view formats);
// The text of FL Studio's search path lists: "[List_<n>]", "path=", "plugclass=" sections.
std::vector<FoundPlace> flStudioLists(std::string_view lists);

}  // namespace torva::nexory
