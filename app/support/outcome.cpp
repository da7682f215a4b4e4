/*
 * Turns the HTTP status of an unsuccessful support exchange, helped by the code in its body, into
 * either a closed feature or a failure kind, with minutes when the kind is wait.
 */
#include "app/support/outcome.h"

#include <algorithm>

#include "app/support/support_answers.h"

namespace torva::nexory::inbox {

int waitMinutes(int seconds) {
    if (seconds <= 0) return 1;
    // Rounded up, so a retry is not early: 61 seconds give 2 minutes, 7200 give 60.
    return std::min(60, (seconds + 59) / 60);
}

Outcome classify(const CallResult& result, bool notFoundCloses, bool picturesSent) {
    const std::string code = answerCode(result.body);
    Outcome outcome;
    switch (result.status) {
    case 0:
    case 408: outcome.kind = network; break;
    case 401: outcome.kind = signIn; break;
    case 403: outcome.kind = code == "ACCOUNT_DISABLED" ? accountDisabled : refusedKind; break;
    case 404:
        // The caller decides whether 404 means a missing feature or a missing thread.
        if (notFoundCloses)
            outcome.closed = true;
        else
            outcome.kind = notFound;
        break;
    case 503: outcome.closed = true; break;
    case 413: outcome.kind = picturesSent ? fileInvalid : messageInvalid; break;
    case 422:
        outcome.kind = code == "SUPPORT_MESSAGE_INVALID" ? messageInvalid
                       : code == "SUPPORT_FILE_INVALID"  ? fileInvalid
                                                         : refusedKind;
        break;
    case 429:
        outcome.kind = wait;
        outcome.detail = waitMinutes(result.retryAfter);
        break;
    // Statuses below 500 not named above, such as 409, are refusals; 500 or 502 is a server
    // failure.
    default: outcome.kind = result.status < 500 ? refusedKind : server; break;
    }
    return outcome;
}

}  // namespace torva::nexory::inbox
