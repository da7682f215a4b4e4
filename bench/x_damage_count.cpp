// Counts the repaints a window gets: the X server's damage reports on the
// window (each paint a program pushes to it is one or more) over an
// interval.
//   build/bench/x_damage_count WINDOW_ID SECONDS     (DISPLAY names the server)
// prints "damage N" (reports) and "areas N" (damaged rectangles' pixels).
//   build/bench/x_damage_count --settled NAME QUIET_MS MAX_SECONDS [MIN_WIDTH]
// waits for a window of that name, then until it has had no repaint for
// QUIET_MS while at least MIN_WIDTH wide (a card that grows into the shell
// is not settled before it grew), and prints "settled NS" (CLOCK_REALTIME nanoseconds of its last
// repaint, or of the moment it was found when none came), "damage N" and
// "window ID"; with DAMAGE_TRACE set, each repaint's time and rectangle to
// standard error.
//   build/bench/x_damage_count --press-return NAME QUIET_MS MAX_SECONDS [MIN_WIDTH]
// the same, but once the window is watched it presses Return itself (the
// focused window gets it) and also prints "key NS": the moment right before
// the press leaves for the server, so what is timed from it is the
// program's answer alone, none of a key-sending tool's own start or lookups.
//   build/bench/x_damage_count --click NAME X Y QUIET_MS MAX_SECONDS
// the same with a click of the first button at X, Y within the window in
// place of Return (the window raised and the pointer put there first, and
// their own repaints waited out), printed as "key NS".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <poll.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>

namespace {

long long realtimeNs() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

bool named(Display* display, Window window, const std::string& name) {
    XTextProperty text{};
    bool same = false;
    if (XGetWMName(display, window, &text) != 0 && text.value != nullptr) {
        same = name == reinterpret_cast<const char*>(text.value);
        XFree(text.value);
    }
    return same;
}

// The topmost viewable window of that name below `parent` (a program that
// trades its window for a new one maps the new one on top); 0 when none.
Window findNamed(Display* display, Window parent, const std::string& name) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = count; i-- > 0 && found == 0;) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            named(display, children[i], name))
            found = children[i];
        else
            found = findNamed(display, children[i], name);
    }
    if (children != nullptr) XFree(children);
    return found;
}

int widthOf(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 ? attributes.width : 0;
}

// Where a click goes: the window's point, or none (Return pressed instead).
struct ClickAt {
    bool click = false;
    int x = 0, y = 0;
};

// The pointer put on the window's point, through the test extension.
void movePointer(Display* display, Window window, const ClickAt& at) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), at.x, at.y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
}

// The first button pressed and released where the pointer is; the time
// right before the press is flushed to the server.
long long pressButton(Display* display) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    const long long at = realtimeNs();
    XFlush(display);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    return at;
}

// Return pressed and released through the test extension; the time right
// before the press is flushed to the server.
long long pressReturn(Display* display) {
    const KeyCode code = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    const long long at = realtimeNs();
    XFlush(display);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XFlush(display);
    return at;
}

int settled(Display* display, int eventBase, const std::string& name, int quietMs, double maxSeconds, int minWidth,
            bool press, ClickAt clickAt = {}) {
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(maxSeconds));
    Window window = 0;
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // windows come and go while searched
    while ((window = findNamed(display, DefaultRootWindow(display), name)) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            std::fprintf(stderr, "x_damage_count: no window \"%s\"\n", name.c_str());
            return 1;
        }
        poll(nullptr, 0, 2);
    }
    if (clickAt.click) {
        // Raised over any other window first (its exposed parts repaint),
        // and the pointer's arrival repaints what it is over (a hover): both
        // waited out before the click, so that the click's answer is all
        // that is timed.
        XRaiseWindow(display, window);
        movePointer(display, window, clickAt);
        const Damage hover = XDamageCreate(display, window, XDamageReportRawRectangles);
        XSync(display, False);
        auto quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < quiet && std::chrono::steady_clock::now() < end) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == eventBase + XDamageNotify)
                    quiet = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
            }
            pollfd wait{ConnectionNumber(display), POLLIN, 0};
            poll(&wait, 1, 10);
        }
        XDamageDestroy(display, hover);
        XSync(display, False);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
        }
    }
    Damage damage = XDamageCreate(display, window, XDamageReportRawRectangles);
    const bool trace = std::getenv("DAMAGE_TRACE") != nullptr;
    // The whole screen's paints too, traced as "screen": a window painted
    // before it was found here (one made and painted at once) is seen there.
    const Damage screen = trace ? XDamageCreate(display, DefaultRootWindow(display), XDamageReportRawRectangles) : 0;
    XSync(display, False);
    long long last = realtimeNs();
    auto lookedAt = std::chrono::steady_clock::now();
    long reports = 0;
    auto quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
    long long key = 0;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == eventBase + XDamageNotify) {
                const auto* notify = reinterpret_cast<const XDamageNotifyEvent*>(&event);
                if (screen != 0 && notify->damage == screen) {
                    std::fprintf(stderr, "screen %lld %dx%d+%d+%d\n", realtimeNs(), notify->area.width,
                                 notify->area.height, notify->area.x, notify->area.y);
                    continue;
                }
                ++reports;
                last = realtimeNs();
                if (trace) {
                    std::fprintf(stderr, "damage %lld %dx%d+%d+%d\n", last, notify->area.width, notify->area.height,
                                 notify->area.x, notify->area.y);
                }
                quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
            }
        }
        // Pressed only after the new damage objects' own first reports (the
        // whole window, the whole screen) were read and stamped above.
        if (press && key == 0) {
            key = clickAt.click ? pressButton(display) : pressReturn(display);
            if (trace) std::fprintf(stderr, "key %lld %s\n", key, clickAt.click ? "click" : "Return");
            quietUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(quietMs);
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) break;
        if (now - lookedAt >= std::chrono::milliseconds(20)) {
            // A new window of the name in place of this one: its first paint.
            lookedAt = now;
            const Window newest = findNamed(display, DefaultRootWindow(display), name);
            if (newest != 0 && newest != window) {
                XDamageDestroy(display, damage);
                window = newest;
                damage = XDamageCreate(display, window, XDamageReportRawRectangles);
                ++reports;
                last = realtimeNs();
                if (trace) std::fprintf(stderr, "window %lld 0x%lx\n", last, static_cast<unsigned long>(window));
                quietUntil = now + std::chrono::milliseconds(quietMs);
                continue;
            }
        }
        if (now >= quietUntil) {
            if (widthOf(display, window) >= minWidth) break;
            quietUntil = now + std::chrono::milliseconds(5);  // look again soon
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(std::min(quietUntil, end) - now);
        pollfd wait{ConnectionNumber(display), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(std::min<long long>(left.count() + 1, 20)));
    }
    XDamageDestroy(display, damage);
    if (screen != 0) XDamageDestroy(display, screen);
    std::printf("settled %lld\ndamage %ld\nwindow 0x%lx\n", last, reports, static_cast<unsigned long>(window));
    if (press) std::printf("key %lld\n", key);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool clicks = argc == 7 && std::strcmp(argv[1], "--click") == 0;
    const bool press = clicks || (argc >= 2 && std::strcmp(argv[1], "--press-return") == 0);
    const bool settle = clicks || ((argc == 5 || argc == 6) && (press || std::strcmp(argv[1], "--settled") == 0));
    if (argc != 3 && !settle) {
        std::fprintf(stderr,
                     "usage: %s WINDOW_ID SECONDS | --settled NAME QUIET_MS MAX_SECONDS [MIN_WIDTH]"
                     " | --press-return NAME QUIET_MS MAX_SECONDS [MIN_WIDTH]"
                     " | --click NAME X Y QUIET_MS MAX_SECONDS\n",
                     argv[0]);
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
    int opcode = 0, major = 0, minor = 0;
    if (press && !XTestQueryExtension(display, &opcode, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "x_damage_count: the server has no test extension\n");
        return 1;
    }
    if (clicks) {
        const int status = settled(display, eventBase, argv[2], std::atoi(argv[5]), std::atof(argv[6]), 0, true,
                                   {true, std::atoi(argv[3]), std::atoi(argv[4])});
        XCloseDisplay(display);
        return status;
    }
    if (settle) {
        const int status = settled(display, eventBase, argv[2], std::atoi(argv[3]), std::atof(argv[4]),
                                   argc == 6 ? std::atoi(argv[5]) : 0, press);
        XCloseDisplay(display);
        return status;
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
