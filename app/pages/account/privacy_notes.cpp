/*
 * Chooses the switch's line from two optional actions: a missing usageActive counts as in service,
 * while a missing improvementOn counts as switched off.
 */
#include "app/pages/account/privacy_notes.h"

#include "app/actions/actions.h"
#include "app/look/text_lookup.h"

namespace torva::nexory::ui {

juce::String improvementNote(const Actions& a, bool withDetail) {
    if (!a.usageActive || a.usageActive())
        return withDetail ? text(Text::prefImproveIntro) + " " + text(Text::prefImproveNote) : text(Text::prefImproveIntro);
    const bool on = a.improvementOn && a.improvementOn();
    return text(on ? Text::prefImproveNotYet : Text::prefUsageStatsNotYet);
}

}  // namespace torva::nexory::ui
