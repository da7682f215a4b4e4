/*
 * Builds the list of folders where copies of a format may lie, starting with the format's own
 * usual folders and then adding per-user or VST2 places taken from known folders and the registry.
 * The list keeps this order; repeats are not merged and existence is not checked.
 */
#include "app/install/windows/usual_folders.h"

#include "common/plugin_engine/plugin_engine.h"
#include "platform/base/known_folders.h"
#include "platform/base/win_path.h"
#include "platform/registry/registry.h"

namespace torva::nexory {
namespace {

constexpr std::uint32_t vst2FolderBuffer = 2048;

// An unknown base folder gives an empty text, because the rest alone would be a relative path.
std::string below(platform::KnownFolderId id, std::string_view rest) {
    const std::string folder = platform::knownFolderPath(id);
    return folder.empty() ? std::string() : platform::joinPath(folder, rest);
}

}  // namespace

// No registry view is named, so the process's own view is read. A missing key or value gives an
// empty text.
std::string readVst2Folder() {
    const auto key = platform::reg::openKey(platform::reg::Root::localMachine, "SOFTWARE\\VST",
                                            platform::reg::readAccess);
    if (!key) return {};
    const auto value = platform::reg::getString(*key, "VSTPluginsPath", vst2FolderBuffer);
    return value ? *value : std::string();
}

std::vector<std::string> candidateFolders(std::string_view format) {
    std::vector<std::string> folders{plugins::usualFolders(format)};
    // Drops the empty text that `below` returns for an unknown base folder.
    const auto add = [&folders](std::string folder) {
        if (!folder.empty()) folders.push_back(std::move(folder));
    };
    if (format == "vst3") add(below(platform::KnownFolderId::localAppData, "Programs\\Common\\VST3"));
    if (format == "clap") add(below(platform::KnownFolderId::localAppData, "Programs\\Common\\CLAP"));
    if (format == "vst2") {
        folders.push_back(readVst2Folder());
        add(below(platform::KnownFolderId::programFiles, "VSTPlugins"));
        add(below(platform::KnownFolderId::programFilesCommon, "VST2"));
        add(below(platform::KnownFolderId::programFilesCommon, "Steinberg\\VST2"));
        folders.emplace_back("C:\\VSTPlugins");
    }
    return folders;
}

}  // namespace torva::nexory
