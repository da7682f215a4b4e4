/*
 * Reads small JSON settings files and replaces them whole, with checks that callers combine to
 * accept or refuse a parsed object. Every failed read ends as a void value, so callers cannot tell
 * a missing file from a bad one. Loading through readKeeping before the first write matters,
 * because it sets aside a file that the write would replace.
 */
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
    // body only views the text, so this skips three bytes without copying; text has to outlive the
    // parse.
    if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    auto parsed = json::parseStrict(body, json::Limits{maxBytes, 16});
    return parsed.ok ? parsed.value : juce::var();
}

juce::var readKeeping(const std::string& path, std::size_t maxBytes, std::string_view area,
                      const std::function<bool(juce::DynamicObject&)>& usable) {
    juce::var value = read(path, maxBytes);
    // An array is an object to juce::var: ask for the object itself.
    auto* object = value.isArray() ? nullptr : value.getDynamicObject();
    // Without a usable function, any object is accepted.
    if (object != nullptr && (!usable || usable(*object))) return value;
    // A missing file reaches this call too, since read gives void for it as well.
    keepUnreadableAside(path, area);
    return {};
}

bool absentOr(const juce::DynamicObject& object, const char* member, bool (juce::var::*test)() const noexcept) {
    const juce::Identifier name(member);
    return !object.hasProperty(name) || (object.getProperty(name).*test)();
}

bool absentOrObject(const juce::DynamicObject& object, const char* member) {
    const juce::Identifier name(member);
    if (!object.hasProperty(name)) return true;
    const juce::var value = object.getProperty(name);
    return !value.isArray() && value.getDynamicObject() != nullptr;
}

bool versionOne(const juce::DynamicObject& object) {
    const juce::var version = object.getProperty("version");
    return (version.isInt() || version.isInt64() || version.isDouble()) && static_cast<double>(version) == 1.0;
}

bool write(const std::string& path, const juce::var& value, const char* tempSuffix) {
    if (path.empty()) return false;
    // The framework's multi-line layout, written by the project's own writer
    // (which the strict reader always reads back), CR LF throughout.
    const std::string text = compactJson(value, JsonLayout::indented) + "\r\n";
    const std::string folder = platform::parentPath(path);
    // The folder has to exist before the temporary file is written into it; a path without a
    // folder part skips this step.
    if (!folder.empty() && platform::createFolders(folder) != platform::winerr::success) return false;
    return platform::writeFileReplacing(path, text, tempSuffix) == platform::winerr::success;
}

std::string beside(const char* name) {
    const std::string folder = userDataFolder();
    return folder.empty() ? std::string() : platform::joinPath(folder, name);
}

}  // namespace torva::nexory::settingsfile
