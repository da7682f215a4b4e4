#include "app/store/settings/settings_file.h"
#include "common/base/json_writer.h"

#include "app/core/data_folders.h"
#include "app/core/unreadable_files.h"
#include "common/base/json_reader.h"
#include "platform/files/files.h"
#include "platform/base/win_path.h"

namespace torva::nexory::settingsfile {

juce::var read(const std::string& path, std::size_t maxBytes) {
    if (path.empty() || !platform::fileExists(path)) return {};
    auto text = platform::readTextFile(path, maxBytes);
    if (!text) return {};
    std::string_view body = *text;
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    auto parsed = json::parseStrict(body, json::Limits{maxBytes, 16});
    return parsed.ok ? parsed.value : juce::var();
}

juce::var readKeeping(const std::string& path, std::size_t maxBytes, std::string_view area) {
    juce::var value = read(path, maxBytes);
    if (value.isObject()) return value;
    keepUnreadableAside(path, area);
    return {};
}

bool write(const std::string& path, const juce::var& value, const char* tempSuffix) {
    if (path.empty()) return false;
    // The framework's multi-line layout, written by the project's own writer
    // (which the strict reader always reads back), CR LF throughout.
    const std::string text = compactJson(value, JsonLayout::indented) + "\r\n";
    const std::string folder = platform::parentPath(path);
    if (!folder.empty() && platform::createFolders(folder) != platform::winerr::success) return false;
    return platform::writeFileReplacing(path, text, tempSuffix) == platform::winerr::success;
}

std::string beside(const char* name) {
    const std::string folder = userDataFolder();
    return folder.empty() ? std::string() : platform::joinPath(folder, name);
}

}  // namespace torva::nexory::settingsfile
