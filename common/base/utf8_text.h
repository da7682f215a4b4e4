#pragma once
// juce::Strings made from bytes that came from outside (files, answers,
// other programs). The framework decodes UTF-8 without looking where the
// bytes end and without checking them, so every such text is checked here
// first.
#include <string_view>

#include <juce_core/juce_core.h>

namespace torva::nexory {

// The text of any bytes: each byte that starts no well-formed sequence reads
// as U+FFFD (a NUL ends the text, as it ends every juce::String).
juce::String lenientText(std::string_view bytes);

}  // namespace torva::nexory
