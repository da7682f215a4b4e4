#pragma once
// What the inbox model learns of a support exchange that gave no usable
// answer, and how an exchange's answer becomes that.
#include <optional>
#include <string>

namespace torva::nexory::inbox {

enum FailureKind : int {
    none = 0,
    network = 1,
    server = 2,
    wait = 3,
    signIn = 4,
    messageInvalid = 5,
    fileInvalid = 6,
    notFound = 7,
    accountDisabled = 8,
    refusedKind = 9,
    maybeSent = 10,  // the request left whole, and nothing tells whether the store took it
};

struct Outcome {
    int kind = none;
    int detail = 0;                 // minutes to wait, for kind 3
    bool closed = false;            // the service said this feature is closed
    bool closedEverywhere = false;  // with closed: every support feature is
};

// What an authorised exchange leaves for its completion.
struct CallResult {
    int status = 0;
    std::string body;
    int retryAfter = -1;
    std::string error;
    bool aborted = false;
    std::optional<Outcome> outcome;  // the exchange ended before using an answer
    bool cancelled = false;
    std::string note;                // a line for the log
};

// 1 for no seconds (or none given), else the seconds in minutes rounded up,
// at most 60.
int waitMinutes(int seconds);

// The outcome of an answer whose status is not a success.
Outcome classify(const CallResult& result, bool notFoundCloses, bool picturesSent);

}  // namespace torva::nexory::inbox
