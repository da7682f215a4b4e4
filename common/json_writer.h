#pragma once
// Compact JSON of a juce::var: UTF-8 kept as is, no spaces, keys in insertion order.
#include <string>

#include <juce_core/juce_core.h>

namespace torva::nexory {

// Void, undefined, methods, binary data, objects that are not DynamicObjects
// and non-finite numbers become null.
std::string compactJson(const juce::var& value);

} // namespace torva::nexory
