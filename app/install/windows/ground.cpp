/*
 * Fills a Ground, the set of folders and callbacks an installation works with. The constructor
 * supplies the checks and defaults that need no settings; groundOfThisPc then adds the chosen
 * folders, further places to search and the service callbacks.
 */
#include "app/install/windows/ground.h"

#include "app/install/folder_checks.h"
#include "app/install/installer_log.h"
#include "app/install/updater_requests.h"
#include "app/install/windows/daw_busy.h"
#include "common/plugin_engine/plugin_places.h"
#include "platform/base/known_folders.h"
#include "platform/base/win_path.h"

namespace torva::nexory {

// The lambdas run their checks anew at each call, while formerPlaces is worked out once, here. The
// DAW test passes no cancel flag, so it waits for the agent until the request itself ends.
Ground::Ground()
    : usualFolderList([](std::string_view format) { return legacywin::defaultFormatPlaces(format); }),
      isServiceFolder([](std::string_view folder) { return plugins::isProtectedPlace(folder); }),
      folderVerdict([](std::string_view folder) { return folderWriteCheck(folder, false); }),
      formerPlaces(legacywin::servicePlaces({}, installerSeams())),
      dawTest([] { return isDawRunning(); }) {}

Ground groundOfThisPc(const folders::Settings& settings, const std::string& dataFolder,
                      const std::vector<FoundPlace>& found) {
    Ground ground;
    // A format without a folder gets no entry at all, rather than an empty one.
    for (const char* format : folders::choosable)
        if (const auto folder = folders::folderFor(settings, format)) ground.chosenFolders[format] = *folder;

    const std::string local = platform::knownFolderPath(platform::KnownFolderId::localAppData);
    // With no local folder known, the two account places are left out instead of being built on an
    // empty base.
    if (!local.empty()) {
        ground.places.push_back({"vst3", platform::joinPath(local, "Programs\\Common\\VST3"), "account", "standard"});
        ground.places.push_back({"clap", platform::joinPath(local, "Programs\\Common\\CLAP"), "account", "standard"});
    }
    // A folder chosen once still counts while chosen folders are off or
    // another was chosen since: copies left there are found and set aside.
    for (const char* format : {"clap", "vst2", "vst3"})
        for (const std::string& folder : folders::ownFolders(settings, format))
            ground.places.push_back({format, folder, "chosen", "chosen"});
    // The first field can hold several formats here, such as "vst2 vst3" from reaperFolders; the
    // entries above name one each.
    for (const auto& place : found) ground.places.push_back({place.formats, place.folder, "found", place.source});

    ground.serviceCallback = [](const std::string& requestName) { return askUpdaterOne(requestName); };
    ground.serviceQuestion = [](bool ask) { return askServiceBeforeMoves(ask); };
    ground.dataFolder = dataFolder;
    // Without a data folder, reserveFolder keeps the value it was constructed with.
    if (!dataFolder.empty()) ground.reserveFolder = platform::joinPath(dataFolder, "Anciennes versions\\account");
    return ground;
}

}  // namespace torva::nexory
