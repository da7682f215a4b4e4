/*
 * Works out from the session, keeping no state, whether a product runs its beta build and whether
 * it is a beta entry.
 */
#include "app/pages/catalogue/catalogue_rules.h"

#include "app/store/catalogue/beta_release.h"

namespace torva::nexory::ui {

bool runsBeta(const Session& session, const ProductState& product) {
    // Asked first: a restored former edition settles the answer, whatever the stage or the
    // installed version.
    if (session.formerRestored(product))
        return false;
    if (!product.isBetaStage() && !product.onBetaBuild())
        return false;
    return installState(session.installed, product.installation()).state == 3;
}

bool betaMatch(const Session& session, const ProductState& product) {
    if (!session.shows(product) || !product.inLibrary)
        return false;
    const int stage = stageOf(product);
    // At another stage, a betaRelease counts only when it is an object.
    return stage == 1 || stage == 2 || product.product.getProperty("betaRelease", {}).isObject();
}

bool anyBetaProduct(const Session& session) {
    for (const auto& product : session.products)
        if (betaMatch(session, product))
            return true;
    return false;
}

}  // namespace torva::nexory::ui
