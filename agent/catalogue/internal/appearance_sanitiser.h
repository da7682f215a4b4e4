#pragma once
// The store's appearance document (design tokens and page layout), rebuilt
// whole or refused whole.
#include <juce_core/juce_core.h>

namespace torva::nexory {

namespace appearance {

// 1 to 64 characters of A-Z, a-z, 0-9, ".", "_", "-", the first a letter.
bool isIdentifier(const juce::String& text);
// A 32-bit or 64-bit integer or a double, finite, of absolute value at most 100000.
bool isNumberValue(const juce::var& value);
// At most maxCharacters characters, nothing below U+0020 but line feed, no U+007F.
bool isTextValue(const juce::String& text, int maxCharacters);

}  // namespace appearance

// One layout value under the layout rules into target; false refuses it.
bool copyAppearanceValue(const juce::var& source, juce::var& target, int depth);

// The sanitised appearance, or void when any part of it is refused.
juce::var parseAppearance(const juce::var& source);

}  // namespace torva::nexory
