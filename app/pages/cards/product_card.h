#pragma once
// The product card of the catalogue grids and titled card rows: a rule on
// top, the cover with its promotion badge and stage tag, the name with the
// price or the installed version at its right, the creator and kind line,
// and the status line near the bottom.
#include <functional>
#include <memory>

#include "app/look/clickable.h"
#include "app/pages/cards/card_facts.h"

namespace torva::nexory::ui {

// The card's cover height for a card width.
int cardCoverHeight(float width);

// The card of a product; pressing it calls `press`. It keeps a copy of the
// product and a reference to the session.
std::unique_ptr<Clickable> catalogueCard(const ProductState& product, const Session& session,
                                         std::function<void()> press);

// `in`: the card's own component, where a glowing status is noted.
void paintProductCard(juce::Graphics& g, juce::Rectangle<float> bounds, const Session& session,
                      const ProductState& product, bool hover, const CardFacts& facts, juce::Component* in = nullptr);

}  // namespace torva::nexory::ui
