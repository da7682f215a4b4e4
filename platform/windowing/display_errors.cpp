/*
 * Installs process-wide Xlib handlers found at run time: protocol errors are dropped, and a lost
 * connection ends the process. The exit code is stored before the handler that reads it is
 * installed.
 */
#include "platform/windowing/display_errors.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);

std::atomic<int> lostDisplayExit{1};

int ignoreError(Display*, XErrorEvent*) { return 0; }

// Xlib itself exits the process when this handler returns, so _exit must come first to set the
// code.
int lostDisplay(Display*) {
    ::_exit(lostDisplayExit.load());
    return 0;
}

}  // namespace

bool handleDisplayErrors(int exitCode) {
    lostDisplayExit = exitCode;
    // The same library instance the toolkit loads: the handlers are the process's.
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (xlib == nullptr) return false;
    auto setError = reinterpret_cast<SetErrorHandler>(::dlsym(xlib, "XSetErrorHandler"));
    auto setIOError = reinterpret_cast<SetIOErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
    // Both lookups are checked before either handler is installed, so a false result changes no
    // handler.
    if (setError == nullptr || setIOError == nullptr) return false;
    setError(&ignoreError);
    setIOError(&lostDisplay);
    return true;
}

}  // namespace platform
