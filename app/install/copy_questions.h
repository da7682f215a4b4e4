#pragma once
// The installer's share of the question about copies that nothing proves to
// be the maker's: its texts, and the gesture of each event of its life.
#include <functional>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/actions/replace_copy.h"

namespace torva::nexory {

struct QuestionTexts {
    juce::String title;
    juce::StringArray lines;     // one per copy, each at most once
    juce::StringArray products;  // names of the products concerned, each at most once
};

// `nameOf` turns a product id into the name to show; empty: the id itself.
QuestionTexts copyQuestionTexts(const std::vector<replace::Copy>& copies,
                                const std::function<juce::String(const juce::String&)>& nameOf);

// One gesture: "asked" and "dropped" are questions, "yes" and "no" answers.
void installerQuestionJournal(const juce::String& products, const char* word, const juce::String& detail);

}  // namespace torva::nexory
