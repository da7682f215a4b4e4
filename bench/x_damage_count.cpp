// Counts the repaints a window gets: the X server's damage reports on the
// window (each paint a program pushes to it is one or more) over an
// interval.
//   build/bench/x_damage_count WINDOW_ID SECONDS     (DISPLAY names the server)
// prints "damage N" (reports) and "areas N" (damaged rectangles' pixels).
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WINDOW_ID SECONDS\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_damage_count: no display\n");
        return 1;
    }
    int eventBase = 0, errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "x_damage_count: the server has no damage extension\n");
        return 1;
    }
    const Window window = static_cast<Window>(std::strtoul(argv[1], nullptr, 0));
    const Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    // A new damage object reports the whole window once: that is no paint.
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
    long reports = 0, pixels = 0;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == eventBase + XDamageNotify) {
                const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
                ++reports;
                pixels += static_cast<long>(notify->area.width) * notify->area.height;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left.count()));
    }
    XDamageDestroy(display, damage);
    XCloseDisplay(display);
    std::printf("damage %ld\nareas %ld\n", reports, pixels);
    return 0;
}
