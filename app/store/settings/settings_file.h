#pragma once
// The per-user settings files of the catalogue model ("plugin-formats.json",
// "beta-choices.json"): read leniently, written whole.
#include <cstddef>
#include <functional>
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
// file, a JSON array) or an object `usable` refuses (a newer version, a
// member of another type), it is first kept aside and logged under `area`
// (keepUnreadableAside) so that the next write cannot destroy it. Void then,
// and when the file is missing.
juce::var readKeeping(const std::string& path, std::size_t maxBytes, std::string_view area,
                      const std::function<bool(juce::DynamicObject&)>& usable = {});

// For `usable`: the member is absent or of the type the test accepts.
bool absentOr(const juce::DynamicObject& object, const char* member, bool (juce::var::*test)() const noexcept);
// The member is absent or an object that is no array.
bool absentOrObject(const juce::DynamicObject& object, const char* member);
// "version" is the number 1 (juce::var would also take "1" or true as equal to it).
bool versionOne(const juce::DynamicObject& object);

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
