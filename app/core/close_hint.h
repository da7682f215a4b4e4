#pragma once
// Closing the main window only hides it. The first time, a balloon of the
// notification area says so; once the system took it, "close-hint-said"
// keeps it from coming back. With notifications off nothing is said, and
// the hint waits for a later close.
#include <string>

#include "app/core/window_content.h"

namespace torva::nexory {

void sayCloseHint(const ui::BalloonRequest& request, const std::string& title, const std::string& text);

}  // namespace torva::nexory
