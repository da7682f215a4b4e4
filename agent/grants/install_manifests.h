#pragma once
// The installation manifest of a catalogue product, which install grants are
// checked against.
#include <string>

#include "agent/account/account_view.h"
#include "agent/catalogue/catalogue_state.h"
#include "agent/grants/install_manifest.h"

namespace torva::nexory {

// From the normal list (beta false) or the beta list of the catalogue; not
// present for a signed-out account, an unknown product or a product without
// an installation block.
InstallManifest installManifest(const CatalogueState& catalogue, const AccountView& account,
                                const std::string& productId, bool beta);

}  // namespace torva::nexory
