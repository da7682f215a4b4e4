#pragma once
// The names of one decoded text put into the framework's process-wide name
// pool at once. The framework compares Identifiers by address, so every
// member or attribute name must be the one string the pool holds for it;
// the pool is one sorted array that takes a name at a time, moving every
// name after it, so names pooled one by one cost one move of the pool each.
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace torva::nexory::names {

// The Identifiers of `names`, in their order: distinct names of valid UTF-8
// without NUL, in ascending byte order (for UTF-8 the order of their code
// points). Each pooled name moves once whatever the names.
std::vector<juce::Identifier> pooledIdentifiers(const std::vector<std::string_view>& names);

}  // namespace torva::nexory::names
