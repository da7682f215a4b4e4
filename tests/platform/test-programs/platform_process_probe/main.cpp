// A child for the process tests. Verbs:
//   own-path            prints ownProgramPath()
//   exit <n>            exits with n
//   exit-process <n>    ends with the 32-bit exit code n (platform::exitProcess)
//   both                writes "out" to standard output and "err" to standard error
//   spam <bytes>        writes that many 'x' bytes
//   sleep <ms>          sleeps, then exits 0
//   env <name>          prints the variable's value
//   stdin               prints how many bytes standard input held
//   cwd                 prints the current folder
//   abort               dies by SIGABRT
//   spawn-sleeper <ms>  starts a grandchild that sleeps, prints its id, then sleeps too
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/processes/process.h"
#include "platform/services/elevation.h"

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const std::string verb = argv[1];
    const std::string value = argc > 2 ? argv[2] : "";
    if (verb == "own-path") {
        std::cout << platform::ownProgramPath() << std::flush;
        return 0;
    }
    if (verb == "exit") return std::atoi(value.c_str());
    if (verb == "exit-process") platform::exitProcess(static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10)));
    if (verb == "both") {
        std::fputs("out\n", stdout);
        std::fflush(stdout);
        std::fputs("err\n", stderr);
        std::fflush(stderr);
        return 0;
    }
    if (verb == "spam") {
        const std::string bytes(std::strtoul(value.c_str(), nullptr, 10), 'x');
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        return 0;
    }
    if (verb == "sleep") {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
        return 0;
    }
    if (verb == "env") {
        const char* v = std::getenv(value.c_str());
        std::cout << (v != nullptr ? v : "<unset>") << std::flush;
        return 0;
    }
    if (verb == "stdin") {
        std::size_t total = 0;
        char buffer[256];
        ssize_t n = 0;
        while ((n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) total += static_cast<std::size_t>(n);
        std::cout << total << (n == 0 ? " eof" : " error") << std::flush;
        return 0;
    }
    if (verb == "cwd") {
        std::cout << std::filesystem::current_path().string() << std::flush;
        return 0;
    }
    if (verb == "abort") {
        ::signal(SIGABRT, SIG_DFL);
        ::raise(SIGABRT);
        return 1;
    }
    if (verb == "spawn-sleeper") {
        const pid_t child = ::fork();
        if (child == 0) {
            ::execl(argv[0], argv[0], "sleep", value.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::cout << child << "\n" << std::flush;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value.c_str())));
        return 0;
    }
    return 64;
}
