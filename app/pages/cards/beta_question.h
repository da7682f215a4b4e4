#pragma once
// The question asked before a product's beta is installed, from the product
// header's beta panel, the home page and the card buttons.
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/look/clickable.h"
#include "app/store/catalogue/beta_release.h"

namespace torva::nexory::ui {

struct Actions;

// "This test version replaces {version} on this computer." with the
// installed version, or "Install this test version on this computer."
juce::String betaDetail(const BetaStage& stage);

// Opens the install question of the product's beta at the anchor (once per
// double press); confirming installs the beta. Nothing unless the beta is
// offered (stage 1) and the beta install is available.
void askBeta(Actions& actions, juce::Component::SafePointer<Clickable> anchor, const Session& session,
             const ProductState& product);

}  // namespace torva::nexory::ui
