#pragma once
// The installer's sentences for a refused install step, in French as the
// installer writes them (the interface puts them in its own language).
#include <juce_core/juce_core.h>

namespace torva::nexory {

// The sentence of refusal reason 0 to 19 (the block causes' numbers) for the
// format's display name; with `computerFolder`, a modified or replaced
// folder reads as the computer's folder. Without a format only reasons 9,
// 10, 11 and 13 keep their sentence and the others say that the system
// refused a step; reason 0 and numbers above 19 give an empty text.
juce::String installFailureText(int reason, const juce::String& format, bool computerFolder);

}  // namespace torva::nexory
