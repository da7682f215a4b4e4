#pragma once
// Reading a product record: the members the application uses, each with its
// default, the library facts, and the products of the home page's shelf.
#include <optional>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

// A member of the record's "creator" object as text; empty by default.
juce::String creatorField(const ProductState& product, const char* member);

// "isPreparation" read as a boolean: shown to its creator before publication.
bool isPreparation(const ProductState& product);

// "Software" for "desktop_app", "Digital content" for "digital_content";
// plug-ins have no kind label.
juce::String kindText(const ProductState& product);

// The shelf of the home page: shown plug-ins and digital content (betas only
// from the library), the promoted ones first, then, after the first product,
// those the account does not own before those it owns.
std::vector<const ProductState*> homeShelf(const Session& session, const juce::StringArray& promotedKeys);

// "a · b", or the one that is not empty.
juce::String joinWithDot(const juce::String& a, const juce::String& b);

}  // namespace torva::nexory::ui
