#pragma once
// The value checks of the store's appearance document, shared by the agent
// (which rebuilds the document it hands on) and the desktop application
// (which checks it again before using it).
#include <juce_core/juce_core.h>

namespace torva::nexory::appearance {

// 1 to 64 characters of A-Z, a-z, 0-9, ".", "_", "-", the first a letter.
bool isIdentifier(const juce::String& text);
// A 32-bit or 64-bit integer or a double, finite, of absolute value at most 100000.
bool isNumberValue(const juce::var& value);
// At most maxCharacters code points, nothing below U+0020 but line feed, no U+007F.
bool isTextValue(const juce::String& text, int maxCharacters);
// "#" and 6 or 8 hexadecimal digits (#RRGGBB, #RRGGBBAA).
bool isColourValue(const juce::String& text);

// The layout tree's check: booleans, numbers, texts of at most 2000 code
// points at any depth; arrays and objects of at most 32 members (keys by
// isIdentifier) while the depth budget is above 0; nothing else (no null).
// On success `output` holds a clean copy (integers stay integers).
bool validateLayout(const juce::var& value, juce::var& output, int depth);

}  // namespace torva::nexory::appearance
