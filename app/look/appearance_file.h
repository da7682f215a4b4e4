#pragma once
// The appearance kept from the store in "appearance.json", read once at
// start-up. Whatever cannot be used (too large, not JSON, not UTF-8, too
// deep, refused by the gate) leaves the built-in appearance in force, with
// one line in the program log.
#include <string>

#include <juce_core/juce_core.h>

namespace torva::nexory::appearance {

// The cleaned document of the signed-in user's file, or void.
juce::var readAppearanceFile();
// The same for a given file (Windows-form path).
juce::var readAppearanceFile(const std::string& file);

}  // namespace torva::nexory::appearance
