#include "support/bounded_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace testing_support {

platform::WinCode runWithin(std::chrono::milliseconds limit, const std::function<platform::WinCode()>& work) {
    int answer[2];
    if (::pipe(answer) != 0) return platform::winerr::generalFailure;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(answer[0]);
        const platform::WinCode code = work();
        if (::write(answer[1], &code, sizeof code) != sizeof code) ::_exit(2);
        ::_exit(0);
    }
    ::close(answer[1]);
    platform::WinCode code = platform::winerr::waitTimeout;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (::waitpid(child, nullptr, WNOHANG) == child) {
            if (::read(answer[0], &code, sizeof code) != sizeof code) code = platform::winerr::generalFailure;
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(answer[0]);
    return code;
}

}  // namespace testing_support
