#pragma once
// Leftovers of placements cut off by a crash: former binaries given back to
// their plug-ins, the updater's own temporaries removed, anything it cannot
// prove to be its own left alone.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/plugins/plugin_format.h"
#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory::plugins {

struct LeftoverCounts {
    std::uint32_t givenBack = 0;
    std::uint32_t removed = 0;
    std::uint32_t kept = 0;
    std::uint32_t refused = 0;
    std::uint32_t firstKeptError = 0;
};

// The path of a leftover below its place, and whether it is a folder.
struct LeftoverGroup {
    std::vector<std::string> components;
    bool folder = false;
};

// handle: give back or remove what is found; countOnly: touch nothing and
// count as kept what handling would give back or remove (the application
// looks this way at the folders only the updater writes).
enum class LeftoverWork { handle, countOnly };

// One scan per format's usual folder; "leftovers-<id> given-back|removed|kept|refused ..." lines.
std::vector<std::string> giveBackLeftovers(const EngineSeams& seams);

LeftoverCounts findLeftovers(const PluginFormat& format, std::string_view folder, PlaceMode mode,
                             const EngineSeams& seams, LeftoverWork work = LeftoverWork::handle);

void giveBackFormerBinary(std::string_view folder, const LeftoverGroup& group, PlaceMode mode,
                          LeftoverCounts& counts, const EngineSeams& seams, LeftoverWork work = LeftoverWork::handle);
void handleNewLeftover(std::string_view folder, const LeftoverGroup& group, PlaceMode mode, LeftoverCounts& counts,
                       LeftoverWork work = LeftoverWork::handle);

// Every folder strictly between the place and the leftover is admin-only.
bool folderChainAdminOnly(std::string_view folder, const LeftoverGroup& group);

}  // namespace torva::nexory::plugins
