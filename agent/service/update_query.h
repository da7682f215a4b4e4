#pragma once
// The update query that plug-ins in host programs send: the latest version
// of their product when it is newer, and their 24 nonce bytes echoed.
#include <cstdint>
#include <span>

#include "agent/catalogue/catalogue_state.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

Reply answerUpdateQuery(const CatalogueState& catalogue, std::span<const std::uint8_t> payload);

}  // namespace torva::nexory
