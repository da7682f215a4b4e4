#pragma once
// The TVRC frame: "TVRC", version 1, op, request id, counted payload.
#include <cstdint>
#include <span>

#include "common/tvrc/tvrc_wire.h"

namespace tvrc {

struct Frame {
    std::uint16_t op = 0;        // a torva::nexory::MessageType, 1 to 29
    std::uint32_t requestId = 0; // echoed by the answer
    Bytes payload;
};

// invalid_argument "Invalid TVRC frame" for an op outside 1..29 or a payload
// over maxPayload bytes.
Bytes encodeFrame(const Frame& frame);

// Never throws; on failure the frame is left as it was.
bool decodeFrame(std::span<const std::uint8_t> bytes, Frame& frame) noexcept;

} // namespace tvrc
