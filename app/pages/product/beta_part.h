#pragma once
// The beta part of a product page: how far the way back to the public
// version has got, and the sentence that replaces the offer's note while a
// product is on its beta or its beta has ended.
#include <juce_core/juce_core.h>

#include "app/store/catalogue/beta_release.h"

namespace torva::nexory::ui {

struct Actions;

struct BackProgress {
    int percent = -1;
    bool checking = false;
    bool preparing = false;
    juce::String text;
    bool idle() const { return percent < 0 && !checking && !preparing; }
};

// The install of the public build running (its own words, then "Replacing
// the beta…" from 95 %), waiting to start, or being checked.
BackProgress wayBack(const Actions& actions, const juce::String& productId, const juce::String& publicVersion);

// "{version} is out. The beta has ended." (stage 4); "Version {version}
// beta, up to date." on a current beta (stage 2); else empty.
juce::String betaNote(const Session& session, const ProductState& product, const BetaStage& stage);

}  // namespace torva::nexory::ui
