#include "app/install/plugin_placement.h"

#include <algorithm>
#include <string_view>

#include "app/install/installer_log.h"
#include "app/install/updater_service.h"
#include "common/grants/pending_names.h"
#include "common/plugin_engine/plugin_install.h"
#include "common/plugin_engine/plugin_places.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"

namespace torva::nexory {

bool isRealFolderChain(const std::string& folder) {
    // A step that is exactly "." or ".." is refused; a name that merely
    // begins with a full stop (".vst3") is a folder like any other.
    std::size_t start = 0;
    while (start <= folder.size()) {
        const std::size_t end = std::min(folder.find_first_of("\\/", start), folder.size());
        const std::string_view step(folder.data() + start, end - start);
        if (step == "." || step == "..") return false;
        start = end + 1;
    }
    const auto parsed = platform::parseWinPath(folder);
    if (!parsed.path) return false;
    platform::WinPath level{parsed.path->drive, {}};
    for (const std::string& name : parsed.path->names) {
        level.names.push_back(name);
        if (platform::entryKind(level.text()) != platform::EntryKind::folder) return false;
    }
    return true;
}

std::string placeInChosenFolder(const plugins::PluginFormat& format, const std::string& folder,
                                const std::string& fileName, std::span<const std::uint8_t> bytes,
                                const std::string& stagingFolder, bool older) {
    if (folder.empty() || !isRealFolderChain(folder)) return "rejected folder";
    if (plugins::isProtectedPlace(folder)) return "rejected protected";
    plugins::InstallOptions options;
    options.mode = plugins::PlaceMode::user;
    options.fallbackOlder = older;
    return plugins::installPlugin(format, folder, fileName, bytes, stagingFolder, options, nullptr, installerSeams());
}

std::string placeBinary(const PlacementContext& context, const plugins::PluginFormat& format,
                        const std::string& folder, bool viaService, bool intoFolder,
                        const updates::PluginBinary& binary, bool older) {
    if (viaService) {
        const std::string formatId(format.id);
        const std::uint64_t stamp = lastResultStamp();
        std::vector<std::string> written;
        handInstallRequest(binary, formatId, context.facts, context.refresh, context.cancelled, written);
        // A request left behind would be taken by a later run of the service.
        const RequestsWithdrawn withdrawn{written};
        const auto answers = waitForAnswers({std::string(updates::pending::installPrefix) + formatId}, stamp);
        return answers.front();
    }
    if (intoFolder) return placeInChosenFolder(format, folder, binary.fileName, binary.bytes, context.temporaryFolder, older);
    plugins::InstallOptions options;
    options.mode = plugins::PlaceMode::user;
    options.fallbackOlder = older;
    return plugins::installPluginRequest(format, binary.fileName, binary.bytes, context.temporaryFolder, options,
                                         nullptr, installerSeams());
}

}  // namespace torva::nexory
