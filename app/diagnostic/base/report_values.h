#pragma once
// The diagnostic report is one juce::var tree: objects keep their keys in the
// order first set, a value that could not be read is {"unreadable": word}.
// Every writer turns bytes into values through these builders, so that no
// invalid UTF-8 reaches the tree.
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::diagnostic {

// Valid UTF-8 as it is; anything else first through cleanText.
juce::var textValue(std::string_view bytes);
juce::var linesValue(const std::vector<std::string>& lines);
juce::var unreadableValue(std::string_view why);
juce::var emptyList();
juce::var newObject();

// Sets `key` when `object` holds an object; nothing otherwise.
void setField(juce::var& object, const char* key, const juce::var& value);
void append(juce::var& array, const juce::var& item);

// The var's text form, UTF-8.
std::string textOf(const juce::var& value);

// The report's JSON: one line, ": " and ", " between members, at most 15
// decimal places.
juce::String toJson(const juce::var& value);

namespace platform {

// "2026-03-07 14:05:09 +01:00": local time, a blank, the offset from UTC
// ("Z" when there is none).
juce::String createdAt();
juce::String createdAt(juce::Time at);

}  // namespace platform

}  // namespace torva::nexory::diagnostic
