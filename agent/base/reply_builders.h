#pragma once
// The answer builders every handler of the agent shares.
#include <string>
#include <string_view>

#include "common/tvrc/tvrc_types.h"

namespace torva::nexory {

// Status and the code (the status's French text when `text` is empty).
Reply replyWith(ReplyStatus status, std::string_view text);
// The same with the agent version, which the answers of the agent's own
// handlers carry.
Reply errorReply(ReplyStatus status, std::string_view text);

// The code word of the exception being handled; call only inside a catch.
std::string errorCodeOf();
// The code word of a message: upper-cased, other bytes one "_", the last 64.
std::string codeWordOfMessage(std::string_view message);

}  // namespace torva::nexory
