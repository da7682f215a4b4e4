/*
 * Computes a rounded rectangle as row bands and applies such bands to an X11 window as its
 * bounding shape. roundRectRegion is plain arithmetic and needs no display; setWindowRegion looks
 * up the X functions on first use and opens a connection of its own for the one request. The bands
 * come out top to bottom without overlap, which is the order the X request is told to expect.
 */
#include "platform/windowing/window_region.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdint>

namespace platform {
namespace {

using OpenDisplay = Display* (*)(const char*);
using CloseDisplay = int (*)(Display*);
using Flush = int (*)(Display*);
using ShapeQuery = Bool (*)(Display*, int*, int*);
using ShapeRectangles = void (*)(Display*, Window, int, int, int, XRectangle*, int, int, int);

// The functions are usable just when all five were found; loaded() must be checked before calling
// through any pointer.
struct X11Calls {
    OpenDisplay open = nullptr;
    CloseDisplay close = nullptr;
    Flush flush = nullptr;
    ShapeQuery query = nullptr;
    ShapeRectangles rectangles = nullptr;
    bool loaded() const { return open && close && flush && query && rectangles; }
};

// The static is set up once, under the language's thread-safe initialisation, and a failed load is
// remembered too. The libraries stay open because the pointers lead into them.
const X11Calls& x11() {
    static const X11Calls calls = [] {
        X11Calls c;
        void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void* xext = ::dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xlib == nullptr || xext == nullptr) return c;
        c.open = reinterpret_cast<OpenDisplay>(::dlsym(xlib, "XOpenDisplay"));
        c.close = reinterpret_cast<CloseDisplay>(::dlsym(xlib, "XCloseDisplay"));
        c.flush = reinterpret_cast<Flush>(::dlsym(xlib, "XFlush"));
        c.query = reinterpret_cast<ShapeQuery>(::dlsym(xext, "XShapeQueryExtension"));
        c.rectangles = reinterpret_cast<ShapeRectangles>(::dlsym(xext, "XShapeCombineRectangles"));
        return c;
    }();
    return calls;
}

}  // namespace

// For (11, 11, 4, 4) the area is 10 by 10 and both radii are 2. Row 0 has its centre 1.5 from the
// ellipse line, which gives an inset of 1; row 1 is 0.5 away and rounds to 0. The result is three
// bands: row 0 over [1, 9), rows 1 to 8 over [0, 10) and row 9 over [1, 9).
std::vector<RegionBand> roundRectRegion(int right, int bottom, int ellipseWidth, int ellipseHeight) {
    std::vector<RegionBand> bands;
    const int width = right - 1, height = bottom - 1;
    if (width < 1 || height < 1) return bands;
    // Limiting the ellipse to the area keeps the corners of one side from overlapping.
    const double rx = std::min(ellipseWidth, width) / 2.0;
    const double ry = std::min(ellipseHeight, height) / 2.0;
    for (int y = 0; y < height; ++y) {
        // Distance of the row's centre from the corner ellipses' centre line.
        const double centre = y + 0.5;
        double dy = 0;
        if (centre < ry) dy = ry - centre;
        else if (centre > height - ry) dy = centre - (height - ry);
        int inset = 0;
        if (dy > 0 && ry > 0) {
            // The cap keeps rounding from pushing the ratio above 1, which would put a negative
            // number under the root.
            const double ratio = std::min(1.0, dy / ry);
            inset = static_cast<int>(std::lround(rx - rx * std::sqrt(1.0 - ratio * ratio)));
        }
        const RegionBand band{y, y + 1, inset, width - inset};
        // A row whose insets meet has no pixels and gets no band.
        if (band.left >= band.right) continue;
        // Rows with the same edges extend the band above them, so the straight middle part costs
        // one rectangle.
        if (!bands.empty() && bands.back().bottom == y && bands.back().left == band.left && bands.back().right == band.right)
            bands.back().bottom = y + 1;
        else
            bands.push_back(band);
    }
    return bands;
}

bool setWindowRegion(void* nativeWindow, const std::vector<RegionBand>& region) {
    const X11Calls& x = x11();
    if (!x.loaded() || nativeWindow == nullptr) return false;
    Display* display = x.open(nullptr);
    if (display == nullptr) return false;
    int event = 0, error = 0;
    bool done = false;
    // A server without the Shape extension leaves done false, and the connection is still closed
    // below.
    if (x.query(display, &event, &error)) {
        std::vector<XRectangle> rects;
        for (const auto& b : region)
            rects.push_back(XRectangle{static_cast<short>(b.left), static_cast<short>(b.top),
                                       static_cast<unsigned short>(b.right - b.left),
                                       static_cast<unsigned short>(b.bottom - b.top)});
        // YXBanded promises the server rectangles sorted by row, with those of one band sharing
        // top and height. The bands of roundRectRegion meet this; a region from elsewhere must
        // too.
        x.rectangles(display, static_cast<Window>(reinterpret_cast<std::uintptr_t>(nativeWindow)), ShapeBounding, 0, 0,
                     rects.data(), static_cast<int>(rects.size()), ShapeSet, YXBanded);
        x.flush(display);
        done = true;
    }
    x.close(display);
    return done;
}

}  // namespace platform
