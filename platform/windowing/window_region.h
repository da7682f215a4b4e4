#pragma once
// The shape of a top-level window: SetWindowRgn with a rounded-rectangle
// region (CreateRoundRectRgn). On the host's X11 display the window's
// bounding shape is set through the Shape extension; the libraries are
// loaded at run time, so programs without windows never need them.
#include <vector>

namespace platform {

// One row band of a region: the pixels [left, right) of rows [top, bottom).
struct RegionBand {
    int top = 0, bottom = 0, left = 0, right = 0;
    bool operator==(const RegionBand&) const = default;
};

// CreateRoundRectRgn(0, 0, right, bottom, ellipseWidth, ellipseHeight) as
// bands: the pixels inside [0, right - 1) x [0, bottom - 1) (GDI leaves the
// last row and column out) with the corners cut by quarter ellipses.
std::vector<RegionBand> roundRectRegion(int right, int bottom, int ellipseWidth, int ellipseHeight);

// Sets the window's shape; `nativeWindow` is the X11 window of the peer.
// False when there is no display or the Shape extension is missing.
bool setWindowRegion(void* nativeWindow, const std::vector<RegionBand>& region);

}  // namespace platform
