#pragma once
// The catalogue query: the normal and beta lists read from the store on the
// first page (and when the language changes), later pages from the lists
// held in the catalogue state.
#include <cstdint>
#include <functional>
#include <span>

#include "agent/account/account_view.h"
#include "agent/base/released_step.h"
#include "agent/catalogue/catalogue_fetch.h"
#include "agent/catalogue/catalogue_state.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// `sessionEnded` runs when the store says the account's session has ended:
// the caller signs the account out and drops what its tasks fetched. The
// store is read through `released` (the request mutex let go meanwhile);
// the state is read and written only outside it.
Reply answerCatalogQuery(CatalogueState& state, const CatalogueSource& source, const AccountView& account,
                         const std::function<void()>& sessionEnded, std::span<const std::uint8_t> payload,
                         const ReleasedStep& released = {});

}  // namespace torva::nexory
