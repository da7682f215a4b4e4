#pragma once
// Starting one of the system's services for a run whose end the caller then
// waits for.
#include <functional>

#include "platform/services/service_manager.h"

namespace torva::nexory::core {

// Starts the service. "Already running" while its status reads stopped is a
// run that said it stopped and whose process is still ending: its end would
// be taken for the end of this start, whose run never happened. The start is
// then asked again, up to `retries` times with `pause` between. Without the
// right to read the status, the first answer stands.
platform::WinCode startAfterLastRun(const platform::ServiceHandle& service, int retries,
                                    const std::function<void()>& pause);

}  // namespace torva::nexory::core
