#include "agent/catalogue/catalogue_state.h"

namespace torva::nexory {

void forgetAccountLists(CatalogueState& state) {
    clearCatalogueList(state.normalList);
    clearCatalogueList(state.betaList);
    state.latestVersions.clear();
    ++state.accountEpoch;
}

}  // namespace torva::nexory
