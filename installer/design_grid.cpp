/*
 * Integer geometry of the welcome window: mulDiv does the scaling that windowSizeFor and
 * scaledRect build on, and windowPositionFor places the resulting size in a work area.
 */
#include "installer/design_grid.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace torva::nexory::installer {

int mulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    // The division works on magnitudes and the sign returns afterwards, so halves round alike on
    // both sides: 5/2 gives 3 and -5/2 gives -3.
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t a = product < 0 ? -product : product;
    const std::int64_t d = denominator < 0 ? -static_cast<std::int64_t>(denominator) : denominator;
    const std::int64_t rounded = (a + d / 2) / d;
    const std::int64_t result = negative ? -rounded : rounded;
    if (result > INT_MAX || result < INT_MIN) return -1;
    return static_cast<int>(result);
}

std::optional<WindowSize> windowSizeFor(int dpi, const PixelRect& workArea, bool fit) {
    int width = mulDiv(designWidth, dpi, 96);
    if (fit) {
        width = std::min(width, workArea.width - 8);
        // Turns the height limit into a width. At 240 DPI in a 1920 x 1040 work area, 1890 drops
        // to 1757, and the height becomes 1032, exactly the limit.
        width = std::min(width, mulDiv(workArea.height - 8, designWidth, designHeight));
    }
    const int height = mulDiv(width, designHeight, designWidth);
    if (width < 1 || height < 1) return std::nullopt;
    return WindowSize{width, height};
}

PixelPoint windowPositionFor(WindowSize size, const PixelRect& workArea, const PixelRect& near, bool centre) {
    if (centre)
        return {workArea.left + (workArea.width - size.width) / 2, workArea.top + (workArea.height - size.height) / 2};
    PixelPoint p{near.left, near.top};
    if (p.x < workArea.left) p.x = workArea.left;
    // Tested after the left edge, so a window wider than the work area overhangs on the left.
    if (workArea.right() - size.width < p.x) p.x = workArea.right() - size.width;
    if (p.y < workArea.top) p.y = workArea.top;
    if (workArea.bottom() - size.height < p.y) p.y = workArea.bottom() - size.height;
    return p;
}

PixelRect scaledRect(int left, int top, int width, int height, int w, int h) {
    const int l = mulDiv(left, w, designWidth);
    const int t = mulDiv(top, h, designHeight);
    return {l, t, mulDiv(left + width, w, designWidth) - l, mulDiv(top + height, h, designHeight) - t};
}

}  // namespace torva::nexory::installer
