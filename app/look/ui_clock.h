#pragma once
// The millisecond clock that animations and the menu's arm rule read. It is
// the UI framework's high-resolution counter unless a test replaces it.
#include <functional>

namespace torva::nexory::ui {

double nowMs();
// An empty function puts the framework's counter back.
// A seam only tests use.
void setClock(std::function<double()> clock);

}  // namespace torva::nexory::ui
