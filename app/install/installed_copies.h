#pragma once
// The maker's plug-ins installed in the folders the installer knows, read
// from their identity records, and the folder each format goes to now.
#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/store/folders/folder_settings.h"
#include "app/store/catalogue/install_state.h"
#include "common/plugins/plugin_format.h"

namespace torva::nexory {

// The usual folder of the format, then (vst3, vst2, clap) its chosen folder
// and the folders chosen before it, each another folder than the usual one
// and a chain of real folders; they count whether or not they are switched on.
std::vector<std::string> scanFormatFolders(const plugins::PluginFormat& format, const folders::Settings& settings);

// The binary of an entry of a plug-in folder: the file itself, or inside a
// bundle of real folders; none otherwise.
std::optional<std::string> installedPathsOf(const std::string& entry, const plugins::PluginFormat& format);

// Every copy whose identity names its own format, in scan order; at most
// 4000 entries per folder, cut short when `stop` is set.
std::vector<ui::InstalledCopy> installedCopiesByFormat(const std::atomic<bool>* stop, const folders::Settings& settings);

// Format id -> the folder it goes to now, for the four formats.
std::map<juce::String, std::string> placesByFormat(const folders::Settings& settings);

}  // namespace torva::nexory
