/*
 * Reads the platform setting afresh on each reducedMotion call, and keeps one shared hook.
 */
#include "app/look/reduced_motion.h"

#include "platform/base/system_parameters.h"

namespace torva::nexory::ui {

bool reducedMotion() {
    const auto animations = platform::clientAreaAnimation();
    return animations.has_value() && !*animations;
}

}  // namespace torva::nexory::ui

namespace torva::nexory {

// Built on first call, so it can be filled whatever the order of static initialisation.
std::function<bool()>& reducedMotionHook() {
    static std::function<bool()> hook;
    return hook;
}

}  // namespace torva::nexory
