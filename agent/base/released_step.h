#pragma once
// A slow step of a request (an exchange with the store) run with the request
// mutex released, so that the other requests are answered meanwhile; the
// mutex is held again when the step returns or throws.
#include <functional>

namespace torva::nexory {

using ReleasedStep = std::function<void(const std::function<void()>& step)>;

// The step through `released`, or as it is when there is none (a caller
// that holds no request mutex).
inline void runReleased(const ReleasedStep& released, const std::function<void()>& step) {
    if (released)
        released(step);
    else
        step();
}

}  // namespace torva::nexory
