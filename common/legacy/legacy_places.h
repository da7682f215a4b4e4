#pragma once
// Where former copies lie and how places, store folders and copies are
// tested. The updater builds the service view; the desktop application uses
// the same code with a user view of its own.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/plugin_engine/plugin_engine.h"

namespace torva::nexory::legacywin {

inline constexpr int serviceView = 0;
inline constexpr int userView = 1;

using LabelledFolders = std::vector<std::pair<std::string, std::string>>;  // (label, folder)

struct Places {
    int mode = serviceView;
    std::function<std::string(std::string_view formatId)> usualFolder;
    std::function<bool(std::string_view folder)> isProtected;   // a place folder may be used
    std::function<bool(std::string_view folder)> isAdminOnly;   // a store folder may be used
    std::string store;
    std::function<bool(std::string_view productId, std::string_view formatId, std::string_view sha256)> knownRelease;
    // When set, these replace the built-in tests of the judging code.
    std::function<bool(std::string_view binary)> aaxCheck;        // the former AAX signature
    std::function<bool(std::string_view binary)> binaryCheck;     // adminOnlyAcl of a found binary
    std::function<LabelledFolders(std::string_view formatId)> formatPlaces;
    std::function<bool(std::string_view binary)> identityCheck;   // the maker-signature flag of the identity
    std::function<bool(std::string_view binary)> publisherCheck;  // signed by another publisher
    // The engine's log and waits (the log's lines carry no number).
    plugins::EngineSeams engine;
};

// The service view over "Updates\removed": the store is its "legacy" folder
// (empty when the path is empty), with the engine seams of the run.
Places servicePlaces(std::string_view removedFolder, const plugins::EngineSeams& engine);

// The view of the user's own account over one folder: every format lies in
// `folder`, which may not be a protected computer folder; the store is any
// plain folder (no link).
Places userPlaces(std::string_view folder, std::string_view store, const plugins::EngineSeams& engine);

// Appends (label, folder) when the folder is not empty.
void addPlace(LabelledFolders& list, std::string_view label, std::string folder);

// "usual" first; vst2 adds "vstplugins", "commonvst2", "steinbergvst2" and
// "registered" (HKLM\SOFTWARE\VST "VSTPluginsPath"); aax adds "unused".
LabelledFolders defaultFormatPlaces(std::string_view formatId);

}  // namespace torva::nexory::legacywin
