#include "app/core/gesture.h"

namespace torva::nexory {

std::function<void(const Gesture&)>& gestureHook() {
    static std::function<void(const Gesture&)> hook;
    return hook;
}

void Gesture::write() const {
    const auto& hook = gestureHook();
    if (!hook) return;
    try {
        hook(*this);
    } catch (...) {
        // A journal failure never reaches the gesture's caller.
    }
}

}  // namespace torva::nexory
