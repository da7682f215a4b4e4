#pragma once
// The waits of the application's shutdown for work that must not be cut in
// the middle (help requests, inbox exchanges, diagnostic sections): a look
// every 20 ms, about 3 s at most each; work still running then is
// abandoned with one log line.
#include <chrono>
#include <functional>
#include <string>

namespace torva::nexory {

struct ShutdownWait {
    std::function<int()> inFlight;  // how many are still running
    std::string cutLine;            // logged when the wait gives up
    std::function<void()> before;   // what the shutdown lets go first; may be empty
};

using ShutdownPause = std::function<void(std::chrono::milliseconds)>;

// True when nothing ran any more before the limit.
bool waitWhileBusy(const ShutdownWait& wait, std::chrono::milliseconds limit = std::chrono::milliseconds(3000),
                   const ShutdownPause& pause = {});

}  // namespace torva::nexory
