// Holds a file open in its own process, as a DAW holds a plug-in:
//   file-holder <windows path> <access bits> <share bits>
// Prints "held" (or "error <code>") and keeps the file open until its
// standard input closes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files/files.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const auto access = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    const auto share = static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10));
    auto file = platform::openFile(argv[1], access, share, platform::Disposition::openExisting);
    if (!file) {
        std::printf("error %u\n", file.error());
        std::fflush(stdout);
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    }
    return 0;
}
