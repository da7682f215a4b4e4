#pragma once
// What a card or a catalogue row says about one product: its installed
// version, its price, its status line and short status, its stage tag,
// the colour of its status, whether a check mark goes before it, and its
// promotion; the spoken summary of a card; and the product's tint.
#include <juce_graphics/juce_graphics.h>

#include "app/store/catalogue/offer_state.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

struct Actions;

struct CardFacts {
    juce::String versionText;  // "v" and the installed version
    juce::String priceText;    // the price while the product is for sale
    juce::String statusText;
    juce::String shortStatus;  // the offer's label, else the status line
    juce::String stageText;    // "Alpha", "Public beta"
    juce::Colour statusColour;
    bool installedMark = false;
    Promotion promo;
};

// With `betaOffer` the install counts as available and the beta offer is
// asked for (the home page's cards).
CardFacts cardFacts(const Session& session, const ProductState& product, bool betaOffer);
// The facts without the beta offer, "Uninstalling…" while the product is
// being removed.
CardFacts cardFactsWhileRemoving(const Actions& actions, const Session& session, const ProductState& product);

// Creator, stage, version, price part and status line joined by " · "; the
// price part of a running promotion is its percent, former price and price.
juce::String cardSpokenSummary(const Session& session, const ProductState& product, bool betaOffer);

// The product's "tint" (six hexadecimal digits after any "#"); else a
// colour of the cover's dominant hue, memoised beside the cover; else the
// placeholder colour.
juce::Colour pluginTint(const Session& session, const ProductState& product, const juce::Image& cover);
// The same from the product's fields, on any thread (the loader locks its memo).
juce::Colour pluginTint(CatalogueImages* images, const juce::String& tintField, const juce::String& coverPath,
                        const juce::Image& cover, juce::Colour placeholder);
// The 1 × 1 picture of the cover's hue that memo keeps.
juce::Image tintSample(const juce::Image& cover);

}  // namespace torva::nexory::ui
