#pragma once
// The user's chosen install folders (VST3, VST2 and CLAP), kept by the shell
// and stored in "install-folders.json", and what the preferences show of them.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory {

namespace folders {

// Formats with a folder of their own, in the order they are listed.
inline constexpr const char* choosable[] = {"vst3", "vst2", "clap"};

// A larger "install-folders.json" is not read.
inline constexpr std::size_t fileLimit = 16384;

struct Settings {
    bool enabled = false;  // chosen folders are used
    // Format -> folder as the user picked it; kept while switched off.
    std::map<juce::String, juce::String> folders;
    // Format -> folders picked before and given up since, the latest first:
    // the copies placed there are still the installer's to find, move and
    // remove.
    std::map<juce::String, juce::StringArray> earlier;

    bool operator==(const Settings& other) const = default;
};

// "vst3", "vst2" or "clap".
bool hasFolder(std::string_view format);

// The chosen folder of the format while chosen folders are on and one is
// stored; nothing otherwise.
std::optional<std::string> folderFor(const Settings& settings, std::string_view format);

// At most this many earlier folders are kept per format.
inline constexpr int earlierKept = 8;

// The folders besides the usual one where the installer may have placed
// copies of the format: its stored folder (switched on or not), then the
// earlier ones; no duplicates.
std::vector<std::string> ownFolders(const Settings& settings, std::string_view format);

// The format's stored folder gives way to `next` (empty: the usual folder):
// the old one joins the earlier folders, `next` leaves them.
void giveWay(Settings& settings, const juce::String& format, const juce::String& next);

// The file's path is set at start-up (folders::file, app/core/service_hooks.h).
// The file's settings: defaults when it is missing, larger than fileLimit,
// no JSON object or of another version. A file that gives no JSON object is
// kept aside first (settingsfile::readKeeping).
Settings load(const std::string& path);
// The whole file written again (CR LF, under a temporary name moved into
// place); false when any step failed or there is no path.
bool write(const std::string& path, const Settings& settings);

}  // namespace folders

// The settings a parsed file holds: a folder text that is no valid folder
// (or a drive root, the recycle bin, the volume information folder) is
// dropped, and "enabled" is on only as the boolean true.
folders::Settings readFolderSettings(const juce::var& json, bool windowsRules);
// The object the file holds: "version" 1, "enabled", then "folders" with
// the non-empty folders of the three formats in key order, and
// "earlierFolders" (format -> list) when there is any.
juce::var writeFolderSettings(const folders::Settings& settings);

namespace ui {

struct FoldersView {
    struct Row {
        juce::String format;
        juce::String folder;  // the folder in use
        bool usual = false;
        bool refused = false;
        bool remind = false;
        int toMove = 0;
    };
    bool chosenOn = false;
    std::vector<Row> rows;
};

}  // namespace ui
}  // namespace torva::nexory
