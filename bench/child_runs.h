#pragma once
// Running a command as a child of a benchmark: its wall time, its exit
// status and its peak resident memory, read from the child's own high-water
// mark while it runs (after exec the mark is the new image's own: whatever
// the larger benchmark process held does not count, as it would in the
// child's rusage).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_figures.h"

extern char** environ;

namespace bench {

struct Ran {
    int status = -1;
    double micros = 0;
    long peakKb = 0;
};

inline long highWaterKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// One command (an absolute program path, then its arguments), its standard
// output thrown away.
inline Ran spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    Ran ran;
    const auto start = Clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    ::posix_spawn_file_actions_init(&quiet);
    ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = ::posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return ran;
    int status = 0;
    for (;;) {
        const long mark = highWaterKb(pid);
        if (mark > ran.peakKb) ran.peakKb = mark;
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        ::usleep(200);
    }
    ran.micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// Several commands one after the other: their times add up, the peak is the
// largest, the status the last that was not 0.
inline Ran spawnAll(const std::vector<std::vector<std::string>>& commands) {
    Ran all;
    all.status = 0;
    for (const auto& command : commands) {
        const Ran one = spawn(command);
        all.micros += one.micros;
        all.peakKb = std::max(all.peakKb, one.peakKb);
        if (one.status != 0) all.status = one.status;
    }
    return all;
}

// Times and peaks of repeated runs of one figure.
struct Figure {
    std::string name;
    std::vector<double> micros;
    std::vector<double> peakKb;
    void take(const Ran& ran) {
        micros.push_back(ran.micros);
        peakKb.push_back(static_cast<double>(ran.peakKb));
    }
};

// "<name> median <ms> ms  peak <MiB> MiB", and against a baseline the two
// ratios.
inline void reportRuns(const Figure& figure, const Figure* baseline = nullptr) {
    const double ms = median(figure.micros) / 1000;
    const double peak = median(figure.peakKb) / 1024;
    std::printf("%-44s median %8.1f ms  peak %7.1f MiB", figure.name.c_str(), ms, peak);
    if (baseline != nullptr)
        std::printf("   ratio %.2f time, %.2f memory against %s", ms * 1000 / median(baseline->micros),
                    peak * 1024 / median(baseline->peakKb), baseline->name.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace bench
