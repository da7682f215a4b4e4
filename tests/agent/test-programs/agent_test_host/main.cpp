// A stand-in for a plug-in host program: sleeps for the given milliseconds.
#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    const int milliseconds = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return 0;
}
