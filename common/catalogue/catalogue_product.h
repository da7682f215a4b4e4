#pragma once
// A catalogue product as the store sends it, rebuilt key by key: every
// member checked against a length, a character set or a shape, and emptied
// when it fails. The product itself is never refused here.
#include <juce_core/juce_core.h>

namespace torva::nexory {

inline constexpr const char* catalogueMediaPrefix = "/api/nexory/catalog-media/";

namespace catalogue {

// name, tagline, description, website, instagram, youtube, coverPath,
// logoPath; all empty for a source that is not an object.
juce::var brandProfile(const juce::var& source);
// {regularPrice, percent, endsAt[, label]} or null.
juce::var readOffer(const juce::var& source);
// {version, notes, formats} or void.
juce::var readBetaRelease(const juce::var& element);

// The single-member rules, exposed for their tests.
juce::String linkRule(const juce::var& value);
juce::String mediaPathRule(const juce::var& value);
juce::String pagePathRule(const juce::var& value);
juce::String buyPathRule(const juce::var& value);
juce::String freePathRule(const juce::var& value);  // empty when it does not qualify

}  // namespace catalogue

// The sanitised product; `issue` receives the word of a refused download
// address of its installation block.
juce::var parseCatalogProduct(const juce::var& element, const juce::String& downloadOrigin, juce::String& issue);

}  // namespace torva::nexory
