#pragma once
// The elevated, silent run of the checked setup package, and what its
// outcome tells the user.
#include <cstdint>
#include <functional>
#include <string>

namespace torva::nexory::installer {

enum OutcomeKind : unsigned {
    outcomeNotVerified = 1,   // hash, extraction or signature; code 0
    outcomeCancelled = 2,     // 1223 (prompt declined), or the setup's own 2 or 5
    outcomeCannotStart = 3,   // the start's error; 6 when no process came back
    outcomeFailed = 4,        // the setup's exit code, or the error of waiting for it
    outcomeRestartNeeded = 5, // 3010
    outcomeInstalled = 6,     // 0
};

struct SetupOutcome {
    unsigned kind = outcomeNotVerified;
    unsigned code = 0;
    bool operator==(const SetupOutcome&) const = default;
};

// One 64-bit value: the kind in the low 32 bits, the code in the high 32.
std::uint64_t packOutcome(SetupOutcome outcome);
SetupOutcome unpackOutcome(std::uint64_t packed);

// The setup program's switches in the user interface language.
std::string setupSwitches(bool french);

// Checks and extracts the package, starts it elevated with the switches,
// waits for it without limit, and removes what was written.
std::uint64_t runSetup(bool french);

// The body of the setup thread: runSetup (an exception counts as kind 1),
// then the outcome handed to `post` (the window's WM_APP + 1).
void runnerThread(bool french, const std::function<void(unsigned kind, unsigned code)>& post);

// What the user is told of an outcome.
struct ResultMessage {
    bool shown = false;
    bool error = false;  // else information
    std::string text;
};
ResultMessage resultMessage(unsigned kind, unsigned code, bool french);

}  // namespace torva::nexory::installer
