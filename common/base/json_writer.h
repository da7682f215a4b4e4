#pragma once
// Compact JSON of a juce::var: UTF-8 kept as is, no spaces, keys in insertion order.
#include <string>

#include <juce_core/juce_core.h>

namespace torva::nexory {

// How members are separated: `compact` puts nothing between them; `oneLine`
// puts ": " after a key and ", " between members and items, and writes
// fractional numbers with at most 15 decimal places (the catalogue answers).
enum class JsonLayout { compact, oneLine };

// Void, undefined, methods, binary data, objects that are not DynamicObjects
// and non-finite numbers become null.
std::string compactJson(const juce::var& value, JsonLayout layout = JsonLayout::compact);

} // namespace torva::nexory
