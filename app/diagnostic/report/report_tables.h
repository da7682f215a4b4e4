#pragma once
// The report's own words: a label for every key and a word for every value
// word, in French (0) and English (1). A key or word without a row is shown
// as it stands.
#include <juce_core/juce_core.h>

namespace torva::nexory::diagnostic {

juce::String labelOf(const juce::String& key, int language);
juce::String wordText(const juce::String& word, int language);

// The number of rows: a seam only the tests use, to hold each table to its keys.
int labelRowCount();
int wordRowCount();

}  // namespace torva::nexory::diagnostic
