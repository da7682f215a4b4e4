#pragma once
// A private X server for tests that need a real window: Xvfb on the first
// free display (it picks one itself, so parallel tests never collide),
// stopped when the fixture goes. xdotool drives it as a person would.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace look_tests {

inline bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

class XDisplay {
public:
    // Starts Xvfb on the first free display from :22 up (never :0, where a
    // person's own display may be) and points DISPLAY at it; ok() says
    // whether it runs.
    XDisplay() {
        if (!onPath("Xvfb"))
            return;
        for (int number = 22; number < 122 && display.empty(); ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            if (access(lock.c_str(), F_OK) == 0)
                continue;
            start(number);
        }
        if (display.empty())
            return;
        setenv("DISPLAY", display.c_str(), 1);
        internWindowManagerAtoms();
    }
    ~XDisplay() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    bool ok() const { return !display.empty(); }
    const std::string& name() const { return display; }

    // One xdotool command line against this display ("mousemove 10 10 click 1").
    bool xdotool(const std::string& arguments) const {
        return std::system(("DISPLAY=" + display + " xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
    }

private:
    // Xvfb writes the display number to the pipe once it serves it, or
    // exits (the number was taken meanwhile).
    void start(int number) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its server with it
            close(fds[0]);
            // Keep no stdio of the test: a killed test must not leave its
            // output pipe held open by the server.
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string name = ":" + std::to_string(number);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string served;
        char c = 0;
        while (child > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            served += c;
        close(fds[0]);
        if (served.empty()) {
            if (child > 0)
                waitpid(child, nullptr, 0);
            return;
        }
        pid = child;
        display = ":" + served;
    }

    // A bare server has no window manager, so the window manager's atoms do
    // not exist yet; the toolkit looks them up without creating them and
    // would then set properties named by no atom.
    void internWindowManagerAtoms() const {
        void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        using Open = void* (*)(const char*);
        using Intern = unsigned long (*)(void*, const char*, int);
        using Close = int (*)(void*);
        auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
        auto intern = reinterpret_cast<Intern>(dlsym(x11, "XInternAtom"));
        auto closeDisplay = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
        if (open != nullptr && intern != nullptr && closeDisplay != nullptr)
            if (void* d = open(display.c_str())) {
                for (const char* name : {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                         "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                         "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
                                         "_MOTIF_WM_HINTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE",
                                         "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE", "_NET_WM_ACTION_MINIMIZE",
                                         "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                         "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_NET_WM_STATE_FULLSCREEN",
                                         "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE_DIALOG"})
                    intern(d, name, 0);
                closeDisplay(d);
            }
        dlclose(x11);
    }

    pid_t pid = -1;
    std::string display;
};

// One private X server for the whole test process, started at its first use.
inline XDisplay& processDisplay() {
    static XDisplay display;
    return display;
}

// The toolkit opens its display connection once, at its first use, and keeps
// what it found: a suite whose windows need a server must find it running
// even when other suites of the same process came first. Registered at
// static initialisation; the server starts before the first test, and only
// when one of the named suites is to run.
class DisplayForSuites : public ::testing::Environment {
public:
    explicit DisplayForSuites(std::vector<std::string> suites) : suites_(std::move(suites)) {}
    void SetUp() override {
        const auto* unit = ::testing::UnitTest::GetInstance();
        for (int i = 0; i < unit->total_test_suite_count(); ++i) {
            const auto* suite = unit->GetTestSuite(i);
            for (const auto& name : suites_)
                if (suite->should_run() && name == suite->name()) {
                    (void)processDisplay();
                    return;
                }
        }
    }

private:
    std::vector<std::string> suites_;
};

}  // namespace look_tests
