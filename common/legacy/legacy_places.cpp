#include "common/legacy/legacy_places.h"

#include "platform/base/machine.h"
#include "platform/registry/registry.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "common/legacy/legacy_tables.h"
#include "common/plugin_engine/plugin_engine.h"
#include "common/plugin_engine/plugin_places.h"

namespace torva::nexory::legacywin {
namespace {

// The buffer the registered VST2 folder is read into, in bytes.
constexpr std::uint32_t registeredPathBuffer = 2046;

std::string registeredVst2Folder() {
    const auto key = platform::reg::openKey(platform::reg::Root::localMachine, "SOFTWARE\\VST",
                                            platform::reg::readAccess);
    if (!key) return {};
    auto text = platform::reg::getString(*key, "VSTPluginsPath", registeredPathBuffer);
    return text ? std::move(*text) : std::string();
}

}  // namespace

void addPlace(LabelledFolders& list, std::string_view label, std::string folder) {
    if (!folder.empty()) list.emplace_back(std::string(label), std::move(folder));
}

LabelledFolders defaultFormatPlaces(std::string_view formatId) {
    LabelledFolders list;
    addPlace(list, "usual", plugins::usualFolders(formatId));
    const std::string programs = platform::programFilesFolder();
    const std::string common = platform::commonFilesFolder();
    if (formatId == "vst2") {
        if (!programs.empty()) addPlace(list, "vstplugins", platform::joinPath(programs, "VSTPlugins"));
        if (!common.empty()) {
            addPlace(list, "commonvst2", platform::joinPath(common, "VST2"));
            addPlace(list, "steinbergvst2", platform::joinPath(platform::joinPath(common, "Steinberg"), "VST2"));
        }
        addPlace(list, "registered", registeredVst2Folder());
    }
    if (formatId == "aax" && !common.empty())
        addPlace(list, "unused",
                 platform::joinPath(platform::joinPath(platform::joinPath(common, "Avid"), "Audio"),
                                    "Plug-Ins (Unused)"));
    return list;
}

Places servicePlaces(std::string_view removedFolder, const plugins::EngineSeams& engine) {
    Places places;
    places.mode = serviceView;
    places.usualFolder = [](std::string_view formatId) { return plugins::usualFolders(formatId); };
    places.isProtected = [](std::string_view folder) { return plugins::isProtectedPlace(folder); };
    places.isAdminOnly = [](std::string_view folder) { return plugins::isAdminOnly(folder); };
    places.store = removedFolder.empty() ? std::string() : platform::joinPath(removedFolder, "legacy");
    places.knownRelease = [](std::string_view productId, std::string_view formatId, std::string_view sha256) {
        return isKnownRelease(productId, formatId, sha256);
    };
    places.formatPlaces = [](std::string_view formatId) { return defaultFormatPlaces(formatId); };
    places.engine = engine;
    return places;
}

Places userPlaces(std::string_view folder, std::string_view store, const plugins::EngineSeams& engine) {
    Places places;
    places.mode = userView;
    places.usualFolder = [folder = std::string(folder)](std::string_view) { return folder; };
    places.isProtected = [](std::string_view place) { return !plugins::isProtectedPlace(place); };
    places.isAdminOnly = [](std::string_view place) { return platform::folderExists(place); };
    places.store = std::string(store);
    places.knownRelease = [](std::string_view productId, std::string_view formatId, std::string_view sha256) {
        return isKnownRelease(productId, formatId, sha256);
    };
    places.formatPlaces = [](std::string_view formatId) { return defaultFormatPlaces(formatId); };
    places.engine = engine;
    return places;
}

}  // namespace torva::nexory::legacywin
