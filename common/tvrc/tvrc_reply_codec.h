#pragma once
// Encoding of the reply record carried by every answer frame.
#include <cstdint>
#include <span>

#include "common/tvrc/tvrc_types.h"
#include "common/tvrc/tvrc_wire.h"

namespace tvrc {

// invalid_argument "Invalid TVRC reply" for a status above 16, or a payload
// without status ok and affirmative; length_error on a field or size limit.
Bytes encodeReply(const torva::nexory::Reply& reply);

// Never throws; the reply is changed only on success.
bool decodeReply(std::span<const std::uint8_t> bytes, torva::nexory::Reply& reply) noexcept;

} // namespace tvrc
