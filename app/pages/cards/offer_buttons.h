#pragma once
// What an offer's actions look like and do on a button: the label of each
// action, its press (through the page actions, behind a double-press
// guard) and its look (style and icon).
#include <functional>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/offer_state.h"

namespace torva::nexory::ui {

struct Actions;

// The button label of an action: the install-state label for an install
// ("Download and install" shortened to "Install") and unchanged for an
// update; "Install {version}" for the beta actions; "Buy" (with the price
// when asked and known) and "View on the website" for the store's pages;
// empty for none and any other value.
juce::String offerLabel(const Session& session, const ProductState& product, const offer::Offer& offer,
                        offer::Do action, bool withPrice = false);

namespace offer {

// The plain callback of the action for the product id: in the read-only
// preview the preview's own refusal; an install or update through the
// install action; the beta through the beta install; the store's pages
// through the link opener. Empty for none.
std::function<void()> pressOnce(Actions& actions, const Offer& offer, Do action, const juce::String& productId);

// pressOnce behind the double-press guard ("press:<action>:<product id>").
std::function<void()> press(Actions& actions, const Offer& offer, Do action, const juce::String& productId);

// 0 primary (install), 1 soft (update), 2 plain (every other action).
int styleOf(Do action);
// The download arrow for the actions that install; null for the others.
const char* iconOf(Do action);
// The actions that install, whose buttons follow the operation they start.
bool installs(Do action);

}  // namespace offer
}  // namespace torva::nexory::ui
