#pragma once
// Everything of the local request protocol TVRC.
#include "common/tvrc_frame.h"
#include "common/tvrc_names.h"
#include "common/tvrc_payloads.h"
#include "common/tvrc_reply_codec.h"
#include "common/tvrc_types.h"
#include "common/tvrc_wipe.h"
#include "common/tvrc_wire.h"
