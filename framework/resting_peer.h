#pragma once

#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace torva::nexory::ui {

// A native window that stops the framework's display-rate repaint timer
// while nothing waits to be drawn, and starts it again with the next
// repaint. Our own top-level windows return it from createNewPeer.
juce::ComponentPeer* makeRestingPeer(juce::Component& component, int styleFlags, void* nativeWindowToAttachTo);

// Test seam: whether a window's display-rate timer runs (any native window).
bool vBlankTimerRunning(juce::ComponentPeer& peer);
// Test seam: the display-rate ticks a resting window has seen; -1 for a
// window of the stock kind.
int restingPeerTicks(juce::ComponentPeer& peer);
// Test seams: how many areas a resting window cleared before painting them
// (a row of zero bytes at a time), and its back buffer as it stands (null
// for a window of the stock kind or without one).
int restingPeerAreasCleared(juce::ComponentPeer& peer);
juce::Image restingPeerBackBuffer(juce::ComponentPeer& peer);
// Test seam: whether a resting window holds its back buffer.
bool restingPeerHoldsBuffer(juce::ComponentPeer& peer);
// Test seam: the areas a resting window was asked to draw since it was made,
// oldest first (the last 256); none for a window of the stock kind.
std::vector<juce::Rectangle<int>> restingPeerRepaints(juce::ComponentPeer& peer);
// Test seam: the requests this program has sent the X server so far (0
// without a connection).
unsigned long xRequestsSent();

}  // namespace torva::nexory::ui
