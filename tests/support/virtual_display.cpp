#include "support/virtual_display.h"
// Before X11's headers, whose macros (None) its test headers would meet.
#include "support/temp_machine.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace testing_support {
namespace {

// What JUCE and other toolkits look for without creating it.
constexpr const char* windowManagerAtoms[] = {
    "WM_PROTOCOLS",       "WM_TAKE_FOCUS",        "WM_DELETE_WINDOW",           "_NET_WM_PING",
    "WM_CHANGE_STATE",    "WM_STATE",             "_NET_WM_WINDOW_TYPE",        "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS", "_NET_WM_WINDOW_TYPE_NORMAL", "_MOTIF_WM_HINTS",
    "_NET_WM_ALLOWED_ACTIONS",
};

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height, int dpi, Kind kind) {
    const bool bare = kind == Kind::bare;
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string dpiText = std::to_string(dpi);
    std::string number;
    // Numbers from 100 up: the low ones belong to people's desktops and to
    // the servers other tools start on the first free number.
    for (int candidate = 100; candidate < 400 && number.empty(); ++candidate) {
        if (::access(("/tmp/.X11-unix/X" + std::to_string(candidate)).c_str(), F_OK) == 0 ||
            ::access(("/tmp/.X" + std::to_string(candidate) + "-lock").c_str(), F_OK) == 0)
            continue;
        int numberPipe[2];
        if (::pipe(numberPipe) != 0) return;
        const std::string displayText = ":" + std::to_string(candidate);
        const std::string fdText = std::to_string(numberPipe[1]);
        const pid_t server = ::fork();
        if (server == 0) {
            ::close(numberPipe[0]);
            const int devNull = ::open("/dev/null", O_RDWR);
            ::dup2(devNull, 0);
            ::dup2(devNull, 1);
            ::dup2(devNull, 2);
            ::setpgid(0, 0);
            if (bare)
                ::execlp("Xvfb", "Xvfb", displayText.c_str(), "-displayfd", fdText.c_str(), "-screen", "0",
                         screen.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            // -noreset: the atoms made below outlive their client.
            ::execlp("Xvfb", "Xvfb", displayText.c_str(), "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
                     "-dpi", dpiText.c_str(), "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(numberPipe[1]);
        pollfd p{numberPipe[0], POLLIN, 0};
        char c;
        while (::poll(&p, 1, 10000) > 0 && ::read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(numberPipe[0]);
        if (number.empty()) {
            // Taken meanwhile, or no server at all: try the next number.
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        } else {
            server_ = server;
        }
    }
    if (number.empty()) return;
    const std::string name = ":" + number;
    if (!bare) {
        Display* display = XOpenDisplay(name.c_str());
        if (display == nullptr) return;
        for (const char* atom : windowManagerAtoms) XInternAtom(display, atom, False);
        XSync(display, False);
        XCloseDisplay(display);
    }
    if (const char* before = std::getenv("DISPLAY")) {
        previous_ = before;
        hadPrevious_ = true;
    }
    ::setenv("DISPLAY", name.c_str(), 1);
    name_ = name;
}

VirtualDisplay::~VirtualDisplay() {
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
    if (!name_.empty()) {
        if (hadPrevious_)
            ::setenv("DISPLAY", previous_.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }
}

bool xdotool(const std::string& display, const std::string& arguments) {
    const std::string command = "DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

namespace {

std::string converter() { return "'" + (buildDir() / "tools" / "nexory-xwd-to-png").string() + "'"; }

}  // namespace

bool pngOfDump(const std::filesystem::path& dump, const std::filesystem::path& png) {
    return std::system((converter() + " '" + png.string() + "' < '" + dump.string() + "'").c_str()) == 0;
}

bool screenToPng(const std::string& display, const std::filesystem::path& png) {
    const std::string command =
        "xwd -root -screen -silent -display " + display + " | " + converter() + " '" + png.string() + "'";
    return std::system(command.c_str()) == 0;
}

bool focusNewestWindow(const std::string& display, const std::string& title) {
    const std::string command = "DISPLAY=" + display + " xdotool search --name '" + title + "' 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (out == nullptr) return false;
    unsigned long newest = 0;
    for (unsigned long id; std::fscanf(out, "%lu", &id) == 1;) newest = std::max(newest, id);
    ::pclose(out);
    return newest != 0 && xdotool(display, "windowfocus --sync " + std::to_string(newest));
}

}  // namespace testing_support
