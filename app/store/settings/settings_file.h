#pragma once
// The per-user settings files of the catalogue model ("plugin-formats.json",
// "beta-choices.json"): read leniently, written whole.
#include <cstddef>
#include <string>
#include <string_view>

#include <juce_core/juce_core.h>

namespace torva::nexory::settingsfile {

// The file's JSON value, or void when it is missing, larger than maxBytes,
// unreadable or no JSON text. A leading UTF-8 byte order mark, which some
// editors add, is skipped.
juce::var read(const std::string& path, std::size_t maxBytes);

// The file's JSON object, as `read` takes it; when something stands at the
// path that gives no object (a folder, an empty, cut, garbled or oversized
// file), it is first kept aside and logged under `area`
// (keepUnreadableAside) so that the next write cannot destroy it. Void then,
// and when the file is missing.
juce::var readKeeping(const std::string& path, std::size_t maxBytes, std::string_view area);

// The value in the JSON library's multi-line layout with CR LF line ends
// (JsonLayout::indented),
// written under a temporary name (the file's name and `tempSuffix`) and
// moved over the file; its folder is made when missing. False when any step
// failed (the old file then stays whole).
bool write(const std::string& path, const juce::var& value, const char* tempSuffix = ".tmp");

// "<per-user data folder>\<name>", or empty when that folder is unknown.
// A seam only tests use (through formats::file and betaChoicesFile).
std::string beside(const char* name);

}  // namespace torva::nexory::settingsfile
