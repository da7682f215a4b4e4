#pragma once
// The welcome window's design grid: positions and sizes in design units on
// a 756 x 444 grid, turned into pixels of the current window size.
#include <optional>

namespace torva::nexory::installer {

inline constexpr int designWidth = 756;
inline constexpr int designHeight = 444;
inline constexpr int pictureWidth = 1512;   // the background pictures: twice the design
inline constexpr int pictureHeight = 888;
inline constexpr int cornerEllipse = 26;    // of the window's rounded shape, in design units

// MulDiv: number x numerator / denominator rounded to the nearest integer
// (halves away from zero); -1 for a zero denominator or a result beyond int.
int mulDiv(int number, int numerator, int denominator);

struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
    bool operator==(const PixelRect&) const = default;
};

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// The window size for a DPI: the design scaled, fitted into the work area
// (its width less 8, its height less 8) unless `fit` is false; the height
// follows the width. None when either is below 1.
std::optional<WindowSize> windowSizeFor(int dpi, const PixelRect& workArea, bool fit);

// The window's top-left corner: centred in the work area, or the near
// corner moved into it.
struct PixelPoint {
    int x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};
PixelPoint windowPositionFor(WindowSize size, const PixelRect& workArea, const PixelRect& near, bool centre);

// A design rectangle in pixels of a window of width w and height h: each
// edge scaled on its own, so that neighbours stay joined.
PixelRect scaledRect(int left, int top, int width, int height, int w, int h);

}  // namespace torva::nexory::installer
