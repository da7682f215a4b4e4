#pragma once
// The texts in force: both languages of every row of the text table, with
// look-ups by key and by built-in text. A Wording never changes once it is
// installed; a new one replaces it whole, and readers keep the one they
// took for as long as they hold it.
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/look/language.h"

namespace torva::nexory::appearance {

struct Wording {
    // texts[0] French, texts[1] English; entry n is text number n.
    std::array<std::vector<juce::String>, 2> texts;
    // Key -> row, and built-in text -> first row holding it (French, then
    // English, row by row). Both describe the built-in table even when an
    // appearance has replaced texts.
    std::map<juce::String, int> keyIndex;
    std::map<juce::String, int> textIndex;

    // The message in the current language: an exact built-in text, then a
    // built-in text with "{name}" placeholders, then sentence by sentence
    // (while depth < 4). Nothing when it cannot be translated.
    std::optional<juce::String> translate(const juce::String& message, int depth) const;
};

// A new Wording made from the text table.
std::shared_ptr<Wording> makeDefaultWording();
// The text table's own Wording, made once and never changed: an
// appearance's texts start from a copy of it. Any thread.
std::shared_ptr<const Wording> builtInWording();

// The Wording in force (the default one, made on first use). Any thread.
std::shared_ptr<const Wording> currentWording();
// Replaces the Wording in force as a whole.
void installWording(std::shared_ptr<const Wording> wording);

}  // namespace torva::nexory::appearance
