#pragma once
// Taking the maker's plug-in copies out of their places into a stamped
// removal folder: remove requests (a product, one format, one edition) and
// older requests (copies below a version while a newer one stays).
#include <optional>
#include <string>
#include <string_view>

#include "common/plugins/plugin_format.h"
#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory::plugins {

struct RemoveRequest {
    std::string productId;
    const PluginFormat* format = nullptr;  // none: the whole product
    bool byFormat = false;                 // "remove-format-" rather than "remove-edition-"
    bool valid = false;
};

struct RemovalTally {
    unsigned moved = 0;
    bool partial = false;      // a matching copy could not be moved
    bool unprotected = false;  // a usual folder or a matching bundle lacked the mode's protection
};

RemoveRequest parseRemoveName(std::string_view fileName);
std::string removalName(const RemoveRequest& request);

// "removed <n>[ partial][ unprotected]", "rejected busy", "rejected absent[ unprotected]".
// An empty removal folder names a new one by stampText inside the removed root.
std::string removePluginFormat(std::string_view productId, std::string_view removedRoot, PlaceMode mode,
                               const PluginFormat* format, bool byFormat, std::string_view removalFolder,
                               const EngineSeams& seams);

// Moves the copies of one product and format out of one place; the tally carries the outcome.
void removeBinary(std::string_view productId, const PluginFormat& format, std::string_view place,
                  std::string_view removalFolder, PlaceMode mode, RemovalTally& tally, bool exactName,
                  const std::optional<std::string>& belowVersion, const EngineSeams& seams);

struct OlderRequest {
    const PluginFormat* format = nullptr;
    std::string name;
    std::string version;
};
// "older-<format id>-<name>@<version>.req"; none when the name breaks the grammar.
std::optional<OlderRequest> parseOlderName(std::string_view fileName);

std::string applyOlderRequest(std::string_view name, const PluginFormat& format, std::string_view version,
                              std::string_view removedRoot, PlaceMode mode, const EngineSeams& seams);

}  // namespace torva::nexory::plugins
