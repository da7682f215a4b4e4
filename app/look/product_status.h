#pragma once
// The one sentence that says where a product stands on this computer: not
// installed yet, up to date, a newer version waiting, kept in formats the
// user no longer ticks, or missing some formats.
#include <functional>

#include <juce_core/juce_core.h>

namespace torva::nexory::ui {

// What the sentence is made from; the caller reads it from the product's
// record, its install state, the session and the format settings.
struct ProductStatusFacts {
    juce::String catalogueVersion;  // the record's "version"
    int kind = 0;                   // install state: 2 all formats installed, 4 only some
    juce::String installedVersion;
    bool unticked = false;
    juce::StringArray untickedFormats;
    juce::StringArray missingFormats;
    juce::StringArray productFormats;
    bool betaChosen = false;           // the product is chosen for its beta
    bool formatsRestricted = false;    // the user keeps only some formats
    juce::StringArray chosenFormats;   // the user's formats
    juce::StringArray formatsForProduct;  // the formats chosen for this product
    bool updateAvailable = false;
    juce::String versionText;
    bool installed = false;
};

// Format ids made words, joined with ", " and "and" before the last; with
// `articles`, French names take their article.
using FormatWords = std::function<juce::String(const juce::StringArray& formats, bool articles)>;

// The sentence, possibly empty.
juce::String productStatusText(const ProductStatusFacts& facts, const FormatWords& formatWords);

}  // namespace torva::nexory::ui
