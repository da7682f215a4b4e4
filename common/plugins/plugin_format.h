#pragma once
// The four plug-in formats the system places, and where a target's binary
// lies. One table for the agent's grant rules, the updater's apply engine
// and the desktop application.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace torva::nexory::plugins {

struct PluginFormat {
    std::string_view id;               // in request names, grants and outcome labels
    std::string_view displayName;      // what the identity record's "format" holds
    std::string_view extension;        // with its dot; every file name of the format ends with it
    std::string_view bundleSubfolder;  // where a bundle holds its binary; empty for file formats

    bool isBundle() const noexcept { return !bundleSubfolder.empty(); }
};

// In this order: every pass over all formats walks the rows so.
inline constexpr std::array<PluginFormat, 4> pluginFormats = {{
    {"vst3", "VST3", ".vst3", "Contents/x86_64-win"},
    {"aax", "AAX", ".aaxplugin", "Contents/x64"},
    {"clap", "CLAP", ".clap", ""},
    {"vst2", "VST2", ".dll", ""},
}};

// The row whose id is exactly `id` (case-sensitive), or nullptr.
const PluginFormat* formatById(std::string_view id) noexcept;

// The bundle subfolder split on '/' and '\', empty components dropped.
std::vector<std::string> bundleSubfolderParts(const PluginFormat& format);

// File formats: the target itself. Bundles: target\<subfolder>\<target's name>.
std::string binaryPath(std::string_view target, const PluginFormat& format);

// Letters, digits, space and & ( ) + , - . _: what plug-in file and request names may hold.
bool isNameCharacter(char c) noexcept;

// The file-name rule of plug-in files: longer than the extension, at most
// 120 characters, ends with the extension exactly, no space or dot first or
// just before the extension, only ASCII letters, digits, spaces and
// & ( ) + , - . _, and no reserved device name as its base.
bool isValidFileName(std::string_view name, const PluginFormat& format);

}  // namespace torva::nexory::plugins
