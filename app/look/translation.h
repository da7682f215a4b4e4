#pragma once
// Messages that arrive in French or English from the agent, the updater or
// the store, put into the language of the interface.
#include <juce_core/juce_core.h>

namespace torva::nexory::appearance {

// The message in the language of the interface, or exactly as received when
// it cannot be translated. Any thread.
juce::String translate(const juce::String& message);

// Whether the message has the shape of a pattern text with "{name}"
// placeholders; on a match `names` and `values` hold the placeholders and
// what the message puts in their places, in order (both cleared first).
// A seam only tests use: translation matches patterns on its own cut forms.
bool matchPattern(const juce::String& message, const juce::String& pattern, juce::StringArray& names,
                  juce::StringArray& values);

// Sentence splitting stops being tried once a message holds more places to
// split than this: the message is then translated whole or left as it is.
inline constexpr int maxSplitPlaces = 64;

}  // namespace torva::nexory::appearance
