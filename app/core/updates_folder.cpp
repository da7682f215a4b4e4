/*
 * Derives the updater's paths from the running program's folder and reads the result file found
 * there. An unknown program folder gives an empty text that passes through each path function, and
 * ends as stamp 0 or no lines. The overloads without a folder use the running program's Updates
 * folder.
 */
#include "app/core/updates_folder.h"

#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"

namespace torva::nexory {
namespace {

std::string lastResultFile(const std::string& folder) {
    return folder.empty() ? std::string() : platform::joinPath(folder, "last-result.txt");
}

}  // namespace

std::string updatesFolder() {
    const std::string folder = runningProgramFolder();
    return folder.empty() ? std::string() : platform::joinPath(folder, names::updatesFolderName);
}

std::function<std::string()>& programFolderHook() {
    static std::function<std::string()> hook;
    return hook;
}

std::string runningProgramFolder() {
    // An empty answer from the hook counts as no answer, and the real program path is used.
    if (const auto& hook = programFolderHook())
        if (std::string folder = hook(); !folder.empty()) return folder;
    const std::string program = platform::ownProgramPath();
    if (!platform::parseWinPath(program).path) return {};
    return platform::parentPath(program);
}

std::string pendingFolder() {
    const std::string folder = updatesFolder();
    return folder.empty() ? std::string() : platform::joinPath(folder, names::pendingFolderName);
}

std::uint64_t lastResultStamp() { return lastResultStamp(updatesFolder()); }

std::uint64_t lastResultStamp(const std::string& folder) {
    const std::string file = lastResultFile(folder);
    if (file.empty()) return 0;
    const auto info = platform::fileInfo(file);
    // A folder that bears the result file's name gives 0, just like an absent file.
    if (!info || info->kind != platform::EntryKind::file) return 0;
    return info->lastWriteTime;
}

std::vector<std::string> readLastResult() { return readLastResult(updatesFolder()); }

std::vector<std::string> readLastResult(const std::string& folder) {
    std::vector<std::string> lines;
    const std::string file = lastResultFile(folder);
    if (file.empty()) return lines;
    const auto text = platform::readTextFile(file, 256u * 514u);
    if (!text) return lines;
    std::size_t start = 0;
    // The limit counts kept lines, so blank and overlong ones do not use up the 256.
    while (start < text->size() && lines.size() < 256) {
        std::size_t end = text->find('\n', start);
        // A last line without a line break runs to the end of the text; `start` then passes the
        // size and the loop ends.
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        // The length is tested after trimming, so 511 characters followed by "\r" are still kept.
        if (!line.empty() && line.size() <= 511) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace torva::nexory
