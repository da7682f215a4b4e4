#pragma once
// Whether the user asked the system for fewer animations: the system's
// client-area animation setting, and the hook through which the rest of the
// application reads it.
#include <functional>

namespace torva::nexory::ui {

// True when client-area animations are switched off; false when they are on
// or the setting cannot be read.
bool reducedMotion();

}  // namespace torva::nexory::ui

namespace torva::nexory {

// Filled by the application at start-up (with ui::reducedMotion); empty
// means motion is allowed.
std::function<bool()>& reducedMotionHook();

}  // namespace torva::nexory
