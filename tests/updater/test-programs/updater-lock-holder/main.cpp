// Takes an updater lock for the lock tests.
//   updater-lock-holder <name> hold <ms>: takes it, prints "acquired", holds it, exits.
//   updater-lock-holder <name> die: takes it, prints "acquired" and ends without releasing it.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "updater/base/updater_lock.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    torva::nexory::updates::UpdaterLock lock(argv[1], std::chrono::milliseconds(5000));
    if (!lock.acquired()) return 1;
    std::printf("acquired\n");
    std::fflush(stdout);
    if (std::string(argv[2]) == "die") ::_exit(0);
    if (argc > 3) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[3])));
    return 0;
}
