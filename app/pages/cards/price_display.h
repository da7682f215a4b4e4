#pragma once
// A product's price while the account does not hold it, and a running
// promotion of that price: the percent text, the former price struck
// through, the percent badge and the promotion's end line. The surfaces
// place them; these draw them (or only measure, without graphics).
#include <juce_graphics/juce_graphics.h>

#include "app/pages/cards/tag_style.h"
#include "app/store/catalogue/offer_state.h"

namespace torva::nexory::ui {

// "−25 %" / "−25%".
juce::String promoPercentText(const Promotion& promo);

// "{label} · " then "Last day", "until {date}" or, without a label,
// "Until {date}", the date in local time.
juce::String promoEndLabel(const Promotion& promo);

// The former price in the Medium weight at `size`, muted, with its stroke
// (1, 1.5 or 2 thick as the zoomed size grows). Returns the text's width.
float paintFormerPrice(juce::Graphics* g, const juce::String& text, juce::Rectangle<float> box, float size,
                       int justification);

// The percent badge with its top-left corner at (x, y). Returns its width.
float paintPercentBadge(juce::Graphics* g, const Promotion& promo, float x, float y, const TagStyle& style);

// The end line, the last day's words in emphasis; right-aligned when
// `right`. Returns its width.
float paintPromoEnd(juce::Graphics* g, const Promotion& promo, juce::Rectangle<float> box, float size, bool right);

}  // namespace torva::nexory::ui
