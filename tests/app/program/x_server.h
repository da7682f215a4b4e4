#pragma once
// A private X server for the program's tests: Xvfb on the first free
// display from :23 up (it reports the number it took, so parallel tests never
// collide), stopped with the fixture. xdotool and xwd work on it as a person
// and a screenshot would.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace program_tests {

inline bool onPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

class XServer {
public:
    XServer() {
        if (!onPath("Xvfb") || !onPath("xdotool")) return;
        for (int number = 23; number < 123 && display_.empty(); ++number) {
            if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
            start(number);
        }
    }
    ~XServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }

    // One xdotool command against this display; its standard output.
    std::optional<std::string> xdotool(const std::string& arguments) const {
        const std::string command = "DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return std::nullopt;
        std::string out;
        char buffer[512];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        return pclose(pipe) == 0 ? std::optional<std::string>(out) : std::nullopt;
    }

    // A PNG of the whole screen, when xwd is there to take it.
    bool screenshot(const std::string& png, const std::string& converter) const {
        if (!onPath("xwd")) return false;
        const std::string command = "xwd -root -silent -display " + display_ + " | python3 '" + converter + "' '" + png + "'";
        return std::system(command.c_str()) == 0;
    }

private:
    // Xvfb writes the display number to the pipe once it serves it, or
    // exits when the number was taken meanwhile.
    void start(int number) {
        int fds[2];
        if (pipe(fds) != 0) return;
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that dies takes its server with it
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            const std::string name = ":" + std::to_string(number);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string served;
        char c = 0;
        while (child > 0 && read(fds[0], &c, 1) == 1 && c != '\n') served += c;
        close(fds[0]);
        if (served.empty()) {
            if (child > 0) waitpid(child, nullptr, 0);
            return;
        }
        pid_ = child;
        display_ = ":" + served;
    }

    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace program_tests
