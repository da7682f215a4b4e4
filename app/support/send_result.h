#pragma once
// What one support send, or the token step before it, comes to.
#include <string>

namespace torva::nexory::supportsend {

enum ResultKind : int {
    sent = 0,
    failed = 1,
    rateLimited = 2,
    diagnosticRefused = 3,
    messageInvalid = 4,
    picturesRefused = 5,
    signInNeeded = 6,
    closed = 7,
    refused = 8,
    cancelled = 9,
};

struct Result {
    int kind = failed;
    int number = 0;         // the number the store gave the request
    std::string requestId;  // the created thread's id when the answer gave a valid one
    int retryAfter = 0;     // seconds, for rateLimited
    std::string text;       // a short account for the log
};

// Reported with a fraction through a sender's progress callback.
enum class Stage : int { token = 0, sending = 1, sent = 2 };

}  // namespace torva::nexory::supportsend
