#pragma once
// How TVRC frames travel over the machine's local pipes: the pipe finds each
// message's end from the frame header's payload length.
#include "common/tvrc/tvrc_wire.h"
#include "platform/pipes/local_pipe.h"

namespace tvrc {

inline constexpr platform::MessageFraming pipeFraming{frameHeaderSize, frameLengthOffset};

} // namespace tvrc
