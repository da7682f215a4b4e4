#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// The back buffer a new native window of `window` will paint its first
// frame into, made now (while the program waits for something else) at the
// window's size in physical pixels, its fresh pages touched on a thread of
// its own. The next resting native window made for `window` starts with it
// when it is the buffer that window would make; any other size drops it.
// Asking again replaces it.
void prepareBackBuffer(const juce::Component& window, int physicalWidth, int physicalHeight, bool semiTransparent);
// The window that buffer was made for will not be made after all.
void dropBackBuffer();

// Whether a paint onto `image` (a native window's back buffer) finds the
// areas it paints already cleared by the framework.
bool framePaintClears(const juce::Image& image);

// What a resting window's first paint drew into.
enum class FirstPaintBuffer { notYet, madeAhead, madeThen };

// Test seam: a back buffer made ahead is waiting for its window.
bool backBufferWaiting();
// Test seam: what a window's first paint found; notYet for a window of the
// stock kind.
FirstPaintBuffer firstPaintBuffer(juce::ComponentPeer& peer);
// Test seam: the whole back buffers a resting window took, made ahead after
// it let its own go (0 for a window of the stock kind).
int wholeBuffersTaken(juce::ComponentPeer& peer);
// Test seam: a repaint asked of the window waits to be drawn.
bool repaintPending(juce::ComponentPeer& peer);

}  // namespace torva::nexory::ui
