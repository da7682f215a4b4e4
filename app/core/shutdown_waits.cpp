/*
 * Polls a count of running work until it reaches zero or the wait gives up.
 */
#include "app/core/shutdown_waits.h"

#include <thread>

#include "app/core/program_log.h"

namespace torva::nexory {

bool waitWhileBusy(const ShutdownWait& wait, std::chrono::milliseconds limit, const ShutdownPause& pause) {
    if (!wait.inFlight) return true;
    constexpr auto step = std::chrono::milliseconds(20);
    std::chrono::milliseconds waited{0};
    while (wait.inFlight() > 0) {
        // Time is counted in steps, not read from a clock: with a limit of 3000 the wait ends
        // after 151 pauses, at 3020.
        if (waited > limit) {
            writeLogLine(wait.cutLine);
            return false;
        }
        if (pause)
            pause(step);
        else
            std::this_thread::sleep_for(step);
        waited += step;
    }
    return true;
}

}  // namespace torva::nexory
