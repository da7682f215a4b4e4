#pragma once
// What callers read off an agent's reply beside its fields.
#include <string>

#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// The pipe broke during the exchange: not ok, code exactly "AGENT_INTERRUPTED".
bool wasInterrupted(const Reply& reply);

// The status, except that an interrupted reply counts as timeout.
ReplyStatus effectiveStatus(const Reply& reply);

// For log lines: the status's name, a space, and the code when it is 1 to 64
// characters of A-Z, 0-9 and "_", else "-" (a code of another shape may be a
// sentence or carry anything).
std::string statusName(const Reply& reply);

}  // namespace torva::nexory
