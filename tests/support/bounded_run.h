#pragma once
// Work that may hang when a fault is back: run in a child process and given
// up (killed) after a limit, so that the test fails instead of waiting.
#include <chrono>
#include <functional>

#include "platform/base/win_error.h"

namespace testing_support {

// What the work returned; waitTimeout (258) when it did not end in time,
// generalFailure when it died.
platform::WinCode runWithin(std::chrono::milliseconds limit, const std::function<platform::WinCode()>& work);

}  // namespace testing_support
