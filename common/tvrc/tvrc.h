#pragma once
// Everything of the local request protocol TVRC.
#include "common/tvrc/tvrc_frame.h"
#include "common/tvrc/tvrc_names.h"
#include "common/tvrc/tvrc_payloads.h"
#include "common/tvrc/tvrc_pipe.h"
#include "common/tvrc/tvrc_reply_codec.h"
#include "common/tvrc/tvrc_types.h"
#include "common/tvrc/tvrc_wipe.h"
#include "common/tvrc/tvrc_wire.h"
