#pragma once
// Rules the catalogue screens share about a product: whether it runs its
// beta build (so an older install is no update to offer), and whether it
// belongs under the catalogue's "Beta" option.
#include "app/store/catalogue/session.h"

namespace torva::nexory::ui {

// A beta-stage product, or one carrying its beta build, with an older
// version installed, unless the migration put its former edition back.
bool runsBeta(const Session& session, const ProductState& product);

// Listed, in the library, and at a beta stage or with a beta release.
bool betaMatch(const Session& session, const ProductState& product);
bool anyBetaProduct(const Session& session);

}  // namespace torva::nexory::ui
