#pragma once
// Sends a new support request with the support token, retrying in the
// three cases where the store asks for it, and reads the store's answer.
#include <atomic>
#include <functional>
#include <string>

#include "app/core/support_answer.h"
#include "app/support/request_body.h"
#include "app/support/send_result.h"
#include "app/support/support_token.h"

namespace torva::nexory::supportsend {

// One POST of a body (to the origin followed by its path, or wherever the
// binding sends it) with a token.
using Poster = std::function<Answer(const Body& body, const std::string& token)>;
using StageProgress = std::function<void(Stage, float)>;

Result send(Draft draft, Token& holder, const TokenAccess& access, const std::atomic<bool>* cancel,
            const StageProgress& progress, const Poster& post);

// "no answer, <error>" or "http <status> <code>[ ref <requestId>]".
std::string describeAnswer(const Answer& answer);

Result readAnswer(const Answer& answer, bool hasDiagnostic, bool hasPictures);

}  // namespace torva::nexory::supportsend
