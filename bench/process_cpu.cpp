// The CPU time of each process named, in nanoseconds, one line each: the
// kernel's process CPU clock, which sums every thread the process ran,
// those that have ended too. Summing /proc/PID/task/*/schedstat loses the
// time of threads that ended (the application's painter threads end when
// idle), and /proc/PID/stat counts in clock ticks.
//   process_cpu PID...     (a process that is gone prints -1, and the exit is 1)
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
    int status = argc > 1 ? 0 : 2;
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long pid = std::strtol(argv[i], &end, 10);
        clockid_t clock{};
        timespec now{};
        if (end == argv[i] || *end != '\0' || pid <= 0 || ::clock_getcpuclockid(static_cast<pid_t>(pid), &clock) != 0 ||
            ::clock_gettime(clock, &now) != 0) {
            std::printf("-1\n");
            status = 1;
            continue;
        }
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    }
    return status;
}
