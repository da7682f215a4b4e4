#pragma once
// Texts of the interface by number, in the language in force.
#include <initializer_list>
#include <utility>

#include <juce_core/juce_core.h>

#include "app/text_ids.h"

namespace torva::nexory::ui {

// Text n of the current Wording in the current language. Any thread.
juce::String text(Text number);

// text(number) with, pair by pair in the order given, every "{name}"
// replaced by its value (so a later pair also acts on what an earlier one
// put in).
juce::String textWith(Text number, std::initializer_list<std::pair<const char*, juce::String>> values);

// text(number) with every "{name}" replaced by the value.
juce::String textWithName(Text number, const juce::String& name);

}  // namespace torva::nexory::ui
