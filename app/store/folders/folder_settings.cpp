/*
 * Holds the rules for the chosen install folders and carries them between memory and JSON. A
 * change of folder goes through giveWay, which moves the stored folder into the earlier ones, and
 * ownFolders later lists both so that copies placed there can still be found. load checks the
 * shape of the file and hands it to readFolderSettings, which judges each folder text again; write
 * goes the other way through writeFolderSettings. The functions work on the Settings they are
 * given and keep no state of their own.
 */
#include "app/store/folders/folder_settings.h"

#include "app/store/folders/folder_path.h"
#include "app/store/folders/folder_verdicts.h"
#include "app/store/settings/settings_file.h"

namespace torva::nexory {
namespace folders {

bool hasFolder(std::string_view format) { return format == "vst3" || format == "vst2" || format == "clap"; }

std::optional<std::string> folderFor(const Settings& settings, std::string_view format) {
    if (!settings.enabled || !hasFolder(format)) return std::nullopt;
    const auto found = settings.folders.find(juce::String(std::string(format)));
    if (found == settings.folders.end() || found->second.isEmpty()) return std::nullopt;
    return found->second.toStdString();
}

// Does not ask whether chosen folders are switched on. The stored folder is added first, so its
// spelling wins over an earlier entry that names the same folder.
std::vector<std::string> ownFolders(const Settings& settings, std::string_view format) {
    std::vector<std::string> own;
    if (!hasFolder(format)) return own;
    const juce::String key(std::string{format});
    const auto add = [&own](const juce::String& folder) {
        if (folder.isEmpty()) return;
        const std::string path = folder.toStdString();
        for (const auto& known : own)
            if (FolderPath::sameFolder(known, path, true)) return;
        own.push_back(path);
    };
    if (const auto stored = settings.folders.find(key); stored != settings.folders.end()) add(stored->second);
    if (const auto earlier = settings.earlier.find(key); earlier != settings.earlier.end())
        for (const auto& folder : earlier->second) add(folder);
    return own;
}

// Reads the stored folder but leaves settings.folders as it is, so it has to run before the caller
// replaces or erases that entry. With D:\A stored, D:\B earlier and D:\B as next, the earlier list
// ends as D:\A alone.
void giveWay(Settings& settings, const juce::String& format, const juce::String& next) {
    // This creates an empty list when the format had none. The last line erases it again, so that
    // settings without earlier folders still compare equal.
    juce::StringArray& earlier = settings.earlier[format];
    const auto drop = [&earlier](const juce::String& folder) {
        // Runs from the end because a removal shifts the entries behind it.
        for (int i = earlier.size(); --i >= 0;)
            if (FolderPath::sameFolder(earlier[i].toStdString(), folder.toStdString(), true)) earlier.remove(i);
    };
    if (const auto stored = settings.folders.find(format);
        stored != settings.folders.end() && stored->second.isNotEmpty() &&
        (next.isEmpty() || !FolderPath::sameFolder(stored->second.toStdString(), next.toStdString(), true))) {
        // Any older mention goes first, so the folder moves to the front instead of standing in
        // the list twice.
        drop(stored->second);
        earlier.insert(0, stored->second);
    }
    // Done before the list is cut to length: with eight earlier folders and the old one just added
    // there are nine, and taking out `next` brings them back to eight without losing the oldest.
    if (next.isNotEmpty()) drop(next);
    while (earlier.size() > earlierKept) earlier.remove(earlier.size() - 1);
    if (earlier.isEmpty()) settings.earlier.erase(format);
}

Settings load(const std::string& path) {
    // A file this build cannot take whole (a newer version, a member of
    // another type) would be written over by the next change.
    const auto usable = [](juce::DynamicObject& file) {
        if (!settingsfile::versionOne(file) || !settingsfile::absentOr(file, "enabled", &juce::var::isBool) ||
            !settingsfile::absentOrObject(file, "folders"))
            return false;
        // One folder that is no text makes the whole file unusable here. readFolderSettings alone
        // would skip that member, and the next write would then lose it.
        if (auto* chosen = file.getProperty("folders").getDynamicObject())
            for (const auto& member : chosen->getProperties())
                if (!member.value.isString()) return false;
        return true;
    };
    return readFolderSettings(settingsfile::readKeeping(path, fileLimit, "folders", usable), true);
}

bool write(const std::string& path, const Settings& settings) {
    return settingsfile::write(path, writeFolderSettings(settings));
}

}  // namespace folders

folders::Settings readFolderSettings(const juce::var& json, bool windowsRules) {
    folders::Settings settings;
    auto* root = json.getDynamicObject();
    // The number 1 only: juce::var would also take "1" or true as equal to it.
    const juce::var version = root != nullptr ? root->getProperty("version") : juce::var();
    // Without a root object the version is void and fails this test, so `root` can be used below
    // without another null check.
    if (!(version.isInt() || version.isInt64() || version.isDouble()) || static_cast<double>(version) != 1.0)
        return settings;
    const juce::var enabled = root->getProperty("enabled");
    settings.enabled = enabled.isBool() && static_cast<bool>(enabled);
    if (auto* chosen = root->getProperty("folders").getDynamicObject()) {
        // Only the listed formats are looked up; a member under another name is not carried into
        // the settings.
        for (const char* format : folders::choosable) {
            const juce::var value = chosen->getProperty(format);
            if (!value.isString()) continue;
            const std::string folder = value.toString().toStdString();
            // Empty lists mean that only the text is judged, not this computer's own folders.
            // "D:\Plugins" gives 0 and is kept, "D:\" gives 2 and is dropped.
            if (folders::classifyPath(folder, windowsRules, {}) == 0) settings.folders[format] = value.toString();
        }
    }
    // What a build without earlier folders wrote reads as none; a bad entry is dropped alone.
    if (auto* earlier = root->getProperty("earlierFolders").getDynamicObject()) {
        for (const char* format : folders::choosable) {
            const juce::var list = earlier->getProperty(format);
            if (!list.isArray()) continue;
            juce::StringArray kept;
            // Refused entries do not use up one of the eight places. Duplicates are dropped by
            // exact text only, so two spellings of a folder can both stay; ownFolders merges them
            // when it lists the folders.
            for (const auto& value : *list.getArray())
                if (value.isString() && kept.size() < folders::earlierKept &&
                    folders::classifyPath(value.toString().toStdString(), windowsRules, {}) == 0)
                    kept.addIfNotAlreadyThere(value.toString());
            if (!kept.isEmpty()) settings.earlier[format] = kept;
        }
    }
    return settings;
}

juce::var writeFolderSettings(const folders::Settings& settings) {
    auto* root = new juce::DynamicObject();
    root->setProperty("version", 1);
    root->setProperty("enabled", settings.enabled);
    auto* chosen = new juce::DynamicObject();
    // The map is sorted by key, so equal settings are written in the same order: clap, vst2, vst3.
    for (const auto& [format, folder] : settings.folders)
        if (folders::hasFolder(format.toStdString()) && folder.isNotEmpty()) chosen->setProperty(format, folder);
    root->setProperty("folders", juce::var(chosen));
    // Held by a Ptr because it may never be attached to the root; the object is then released on
    // return. `chosen` is always handed to a juce::var, which takes over its lifetime.
    juce::DynamicObject::Ptr earlier(new juce::DynamicObject());
    for (const auto& [format, list] : settings.earlier) {
        if (!folders::hasFolder(format.toStdString())) continue;
        juce::Array<juce::var> kept;
        for (const auto& folder : list)
            if (folder.isNotEmpty()) kept.add(folder);
        if (!kept.isEmpty()) earlier->setProperty(format, kept);
    }
    // Only when there is any: the file keeps its old shape for everyone else.
    if (!earlier->getProperties().isEmpty()) root->setProperty("earlierFolders", juce::var(earlier.get()));
    return juce::var(root);
}

}  // namespace torva::nexory
