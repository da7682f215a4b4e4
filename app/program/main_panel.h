#pragma once
// The main window's panel as this program builds it: the shell's parts, the
// program's services and hooks it calls, and the first-start theme choice.
#include <memory>

#include "app/core/window_content.h"

namespace torva::nexory {

std::unique_ptr<ui::WindowContent> makeMainPanel();

}  // namespace torva::nexory
