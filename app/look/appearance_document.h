#pragma once
// The appearance document ("appearance.json" and the store's copy): the one
// gate every appearance passes before anything uses it, and the record of
// the appearance in force. A document is valid as a whole or not used.
#include <string>

#include <juce_core/juce_core.h>

#include "common/appearance/appearance_values.h"

namespace torva::nexory::appearance {

inline constexpr int maxSectionKeys = 800;
inline constexpr int maxTextLength = 2000;
inline constexpr int layoutDepth = 9;
inline constexpr std::size_t maxDocumentBytes = 65536;    // the cleaned document's compact text
inline constexpr std::uint64_t maxAppearanceFileBytes = 262144;

// The cleaned document (keys appearanceVersion, revision, colors, metrics,
// options, texts, textsEn, layout in that order) or void when any rule fails.
// No side effect, no reason given.
juce::var validate(const juce::var& document);

// The values of a choice list "value:Label|value:Label" (a piece without ":"
// is its own value).
juce::StringArray choiceList(const juce::String& choices);

// The text two appearances are compared by: one line, 15 decimals.
std::string compactText(const juce::var& document);

struct AppearanceRecord {
    juce::var document;  // the appearance last applied (void until then)
    int revision = 0;
    int changes = 0;     // applications since start
    bool isDefault = true;
};

// The appearance in force; written by apply, on the message thread.
AppearanceRecord& current();

// <roaming AppData>\Harbelle Nexory\appearance.json of the signed-in user;
// empty when that folder is unknown. Its folder holds the other per-user files.
std::string appearanceFile();
// The folder of appearanceFile(), or empty.
std::string settingsFolder();

}  // namespace torva::nexory::appearance
