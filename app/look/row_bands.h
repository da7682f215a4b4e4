#pragma once
// A picture's rows drawn in bands side by side: the first band on the
// calling thread, the others each on a short-lived thread of its own. A
// band of rows is drawn with the very pixels the whole would give it (the
// renderer works row by row), so that a large render made ahead ends in a
// fraction of its time where cores are free.
#include <functional>
#include <memory>

#include <juce_graphics/juce_graphics.h>

namespace torva::nexory::ui {

// Calls draw(top, bottom) for bands covering rows [0, rows), at most
// `bands` of them and none under `rowsAtLeast` rows, and returns once all
// have ended. A band whose thread cannot be had is drawn by the caller.
// Whether every band was drawn: a band that throws (an allocation failure
// inside a drawing call) leaves the picture unfinished, which the caller
// takes as a render that failed. Any thread; `draw` must touch only its own
// rows of what it writes.
[[nodiscard]] bool drawInRowBands(int rows, int bands, const std::function<void(int top, int bottom)>& draw,
                                  int rowsAtLeast = 48);

// A band's own view of a picture other bands draw into at the same time:
// the same pixels, under a pixel record of its own. The framework tells a
// picture's record of every context and every writable access made on it,
// through a list no two threads may walk at once; each band draws through
// its own view (`juce::Graphics g(view)`). Any thread; a software picture.
juce::Image bandView(const juce::Image& picture);

// Seam only tests use: how many bands were drawn on threads of their own.
int rowBandsHandedOff();

}  // namespace torva::nexory::ui
