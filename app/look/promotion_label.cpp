/*
 * Chooses the last-day text or a dated one whose wording depends on whether a label precedes it;
 * endLocalTime is read only for the dated one.
 */
#include "app/look/promotion_label.h"

#include "app/look/dates.h"
#include "app/look/text_lookup.h"

namespace torva::nexory::ui {

juce::String productDateLabel(bool lastDay, const juce::String& label, const juce::Time& endLocalTime) {
    const bool labelled = label.isNotEmpty();
    const juce::String base =
        lastDay ? text(Text::promoLastDay)
                : textWith(labelled ? Text::promoUntil : Text::promoUntilFirst, {{"date", dayMonthText(endLocalTime)}});
    // The dot is outside ASCII, hence the explicit UTF-8 decoding.
    return labelled ? label + juce::String::fromUTF8(" · ") + base : base;
}

}  // namespace torva::nexory::ui
