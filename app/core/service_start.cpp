/*
 * Starts a service, repeating the request while an earlier run of it is still ending.
 */
#include "app/core/service_start.h"

namespace torva::nexory::core {

platform::WinCode startAfterLastRun(const platform::ServiceHandle& service, int retries,
                                    const std::function<void()>& pause) {
    platform::WinCode started = platform::startService(service);
    for (int retry = 0; started == platform::winerr::serviceAlreadyRunning && retry < retries; ++retry) {
        const auto now = platform::queryServiceStatus(service);
        // A status that cannot be read, or one other than stopped, ends the retries and leaves
        // "already running" as the answer.
        if (!now || now->currentState != platform::svc::stopped) break;
        pause();
        started = platform::startService(service);
    }
    return started;
}

}  // namespace torva::nexory::core
