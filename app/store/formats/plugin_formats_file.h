#pragma once
// "plugin-formats.json" in the per-user data folder: the one reader and
// writer of the format settings file.
#include <string>

#include <juce_core/juce_core.h>

#include "app/store/formats/format_settings.h"

namespace torva::nexory::formats {

inline constexpr std::size_t fileLimit = 65536;
inline constexpr int keptLimit = 512;  // product ids read from one map

// The file beside "install-folders.json"; empty when the per-user data folder
// is unknown (then nothing is read or written). A seam only tests use: the
// shell names the file in its own settings folder.
std::string file();

// Settings from a parsed file; whatever deviates gives the defaults for its
// part, never an error. With `windows`, "au" is dropped everywhere.
Settings read(const juce::var& parsed, bool windows);

// The object the file holds.
juce::var toJson(const Settings& settings);

// The settings of the file at `path` (defaults when missing, above
// fileLimit or unreadable), read for the system the application is built for.
// An unreadable file is kept aside first (settingsfile::readKeeping).
Settings load(const std::string& path);

// Writes the file; on failure one debug line, and the settings only live in
// memory until the application closes. True when written or when there is no
// path to write to.
bool save(const std::string& path, const Settings& settings);

}  // namespace torva::nexory::formats
