#pragma once
// The sentences of a product page's header about this computer: the copies
// found here, the installation's status (or the running operation's own
// words), the version on offer, and the kicker and figure of the offer
// panel.
#include <juce_core/juce_core.h>

#include "app/actions/install_progress.h"
#include "app/store/catalogue/offer_state.h"

namespace torva::nexory::ui {

// "version (FORMAT)" for every copy of the product ("version inconnue" for
// a copy without one), only the excluded copies when asked; duplicates
// dropped ignoring case; joined with ", ".
juce::String installedCopies(const Installed& installed, const juce::String& productId, bool onlyExcluded);

// The copies of former editions found here, else every copy when the
// product has no build on offer; empty otherwise.
juce::String detectedLine(const Installed& installed, const juce::String& productId, bool hasBuild);

// The folder of a copy's path: what comes before its last "\" or "/".
juce::String folderOf(const juce::String& path);

// The operation's own text while the product's operation runs or ended
// without success; otherwise the installed version and what the install
// state says, the conflicting copies' folders, and the kept former editions.
juce::String statusLine(const InstallState& install, const InstallProgress& progress, const juce::String& productId);

// "Available version: …" from the build, else from the delivery state.
juce::String availabilityLine(const ProductState& product);

// The kicker and the large figure of the offer panel: the price of a
// product for sale; for a product of the library, where it stands here.
struct PanelFigures {
    juce::String kicker, figure;
};
PanelFigures panelFigures(const offer::Offer& offer);

}  // namespace torva::nexory::ui
