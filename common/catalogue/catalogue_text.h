#pragma once
// Checks of the texts the store sends: lengths in code points, JUCE's trim,
// control characters, identifiers.
#include <juce_core/juce_core.h>

namespace torva::nexory {

// Leading and trailing characters removed while iswspace holds for the low
// 16 bits of their code point.
juce::String trimText(const juce::String& text);

// The member when it is a text of at most maxCharacters characters; else empty.
juce::String jsonText(const juce::var& object, const char* key, int maxCharacters);

// The member trimmed, when it is a text of at most maxCharacters characters
// after trimming that holds no character below U+0020 (tab, line feed and
// carriage return allowed when asked) and no U+007F; else empty.
juce::String jsonCleanText(const juce::var& object, const char* key, int maxCharacters,
                           bool allowTabLineFeedReturn = false);

// The value trimmed by the same rule, for values that are not members.
juce::String cleanText(const juce::var& value, int maxCharacters, bool allowTabLineFeedReturn = false);

// A character below U+0020 (tab, line feed and carriage return excepted when
// allowed) or U+007F.
bool hasControlCharacter(const juce::String& text, bool allowTabLineFeedReturn = false);

// Every character of the text is in the given ASCII set.
bool onlyCharactersOf(const juce::String& text, const char* allowed);

// The member is the JSON value true.
bool isTrue(const juce::var& object, const char* key);

namespace catalogue {

// 1 to 96 characters of A-Z, a-z, 0-9, ".", "_", "-", the first a letter or digit.
bool isValidId(const juce::String& text);

}  // namespace catalogue
}  // namespace torva::nexory
