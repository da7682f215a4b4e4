#pragma once
// A picture's rows drawn in bands side by side: the first band on the
// calling thread, the others each on a short-lived thread of its own. A
// band of rows is drawn with the very pixels the whole would give it (the
// renderer works row by row), so that a large render made ahead ends in a
// fraction of its time where cores are free.
#include <functional>

namespace torva::nexory::ui {

// Calls draw(top, bottom) for bands covering rows [0, rows), at most
// `bands` of them and none under `rowsAtLeast` rows, and returns once all
// are drawn. A band whose thread cannot be had is drawn by the caller.
// Any thread; `draw` must touch only its own rows of what it writes.
void drawInRowBands(int rows, int bands, const std::function<void(int top, int bottom)>& draw, int rowsAtLeast = 48);

// Seam only tests use: how many bands were drawn on threads of their own.
int rowBandsHandedOff();

}  // namespace torva::nexory::ui
