#pragma once
// The places scan: the folders of this PC where plug-ins may already lie,
// named by the VST registry value, the former per-product setups, the
// program files folders, the plug-in settings of REAPER, Ableton Live,
// Studio One and FL Studio, and well-known folders at the root of every
// fixed drive. It reads the registry and files only and changes nothing.
#include <string>
#include <string_view>
#include <vector>

#include "app/install/found_place.h"

namespace torva::nexory {

// placesScan, keeping only folders that parse and pass the write probe
// without writing (existing, on a fixed or removable drive, no link).
std::vector<FoundPlace> scanPlaces();

// The candidates by source, in the fixed order, at most 64; the first
// source to name a folder keeps its place and word, later ones add formats.
std::vector<FoundPlace> placesScan();

// Cleans the folder, settles its formats, merges into a place already
// listed or appends while fewer than 64 are listed.
void addFoundPlace(std::vector<FoundPlace>& list, const FoundPlace& candidate);

// addFoundPlace for a folder that exists as a directory.
void addExistingFolder(std::vector<FoundPlace>& list, std::string_view path, std::string_view formats,
                       std::string_view source);

// FL Studio's plug-in search path lists of the current user's registry, as
// the text flStudioLists reads.
std::string flStudioSearchPaths();

}  // namespace torva::nexory
