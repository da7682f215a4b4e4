#pragma once
// The answer builders every handler of the agent shares.
#include <string>
#include <string_view>

#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// Status, the code (the status's French text when empty) and the agent version.
Reply errorReply(ReplyStatus status, std::string_view text);
// Status and code only.
Reply replyWith(ReplyStatus status, std::string_view text);

// The code word of the exception being handled; call only inside a catch.
std::string errorCodeOf();
// The code word of a message: upper-cased, other bytes one "_", the last 64.
std::string codeWordOfMessage(std::string_view message);

}  // namespace torva::nexory
