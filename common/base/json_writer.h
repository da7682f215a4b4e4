#pragma once
// JSON of a juce::var, keys in insertion order.
#include <string>

#include <juce_core/juce_core.h>

namespace torva::nexory {

// How members are separated: `compact` puts nothing between them; `oneLine`
// puts ": " after a key and ", " between members and items, and writes
// fractional numbers with at most 15 decimal places (the catalogue answers);
// `indented` is the framework's multi-line layout (members on lines of their
// own, two spaces a level, CR LF, characters past U+007E as \u escapes), in
// which the settings files are kept.
enum class JsonLayout { compact, oneLine, indented };

// Void, undefined, methods, binary data, objects that are not DynamicObjects
// and non-finite numbers become null. What is written reads back through
// json::parseStrict to the same value: a double always with a fraction or an
// exponent ("-0.0", "3.0"), controls in the JSON manner.
std::string compactJson(const juce::var& value, JsonLayout layout = JsonLayout::compact);

} // namespace torva::nexory
