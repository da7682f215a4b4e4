// A setup package for the installer's tests: it writes what it was started
// with (arguments, account, working folder, whether its own folder holds
// anything beside it) to C:\ProgramData\installer-test\run.txt, then exits
// with the 32-bit code that C:\ProgramData\installer-test\exit-code.txt names.
#include <cstdlib>
#include <string>

#include "platform/services/elevation.h"
#include "platform/files/files.h"
#include "platform/base/machine_standin.h"
#include "platform/processes/process.h"
#include "platform/base/win_path.h"

int main(int argc, char** argv) {
    platform::useMachineRoot(platform::machineRoot());
    const std::string folder = "C:\\ProgramData\\installer-test";
    std::string run = "account=" + platform::currentAccountName() + "\n";
    run += "folder=" + platform::currentFolderPath() + "\n";
    for (int i = 1; i < argc; ++i) run += std::string("arg=") + argv[i] + "\n";
    if (auto beside = platform::listFolder(platform::currentFolderPath()))
        for (const auto& entry : *beside) run += "beside=" + entry.name + "\n";
    platform::createFolders(folder);
    platform::writeFileReplacing(folder + "\\run.txt", run);
    std::uint32_t code = 0;
    if (auto text = platform::readTextFile(folder + "\\exit-code.txt", 64)) code = std::strtoul(text->c_str(), nullptr, 10);
    platform::exitProcess(code);
}
