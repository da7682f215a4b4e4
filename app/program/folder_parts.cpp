/*
 * Connects the shell's folder callbacks to the functions that read, write and check install
 * folders. The facts of this computer are gathered once per call and shared, so the view, the
 * usual folders and the verdict rest on the same reading. The remaining callbacks keep no state
 * and work from the settings and installed copies handed to them.
 */
#include "app/program/folder_parts.h"

#include <memory>

#include "app/install/folder_checks.h"
#include "app/install/plugin_move.h"
#include "app/store/folders/folder_choice.h"

namespace torva::nexory {

void fillFolderParts(ui::ShellParts::Folders& parts) {
    // The view callback holds a share of this object, which therefore outlives the function for as
    // long as that callback or a copy of it exists.
    const auto computer = std::make_shared<folders::Computer>(thisComputer());
    parts.load = [](const std::string& path) { return folders::load(path); };
    parts.write = [](const std::string& path, const folders::Settings& settings) {
        return folders::write(path, settings);
    };
    parts.view = [computer](const folders::Settings& settings, const ui::Installed& installed) {
        return folders::viewOf(settings, installed, *computer);
    };
    parts.usual = computer->usual;
    parts.verdict = computer->verdict;
    parts.candidates = [](const juce::String& format, const ui::Installed& installed) {
        std::vector<ui::FolderCandidate> offered;
        // Folder paths arrive as UTF-8 bytes and are converted explicitly, so names with accents
        // survive.
        for (const auto& candidate : checkChosenFolder(format.toStdString(), installed.copies))
            offered.push_back({juce::String::fromUTF8(candidate.folder.c_str()), candidate.count});
        return offered;
    };
    // A copy whose folder the account may still move out of goes with the
    // move; any other is installed again in the new folder.
    parts.moves = [](const juce::String& format, const ui::Installed& installed, const folders::Settings& settings) {
        std::vector<ui::FolderMove> moves;
        const std::string usual = foldersByFormat(format.toStdString());
        for (const auto& copy : installFolderValidation(installed.copies, settings, format, usual))
            moves.push_back({copy.productId, copy.path, existingTargets(moveParentOf(copy.path.toStdString()))});
        return moves;
    };
}

}  // namespace torva::nexory
