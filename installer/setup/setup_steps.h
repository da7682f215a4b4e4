#pragma once
// What the setup package does on the machine: it places the programs in
// "C:\Program Files\TORVA\Nexory", registers the agent's service (automatic
// start, its own virtual account) and starts it, registers the updater's
// service (on demand, LocalSystem) with the installation data files beside
// it, and lets the updater's repair make and protect its "Updates" tree.
// Run by an administrator; the stand-in tools run the same steps.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/base/win_error.h"

namespace torva::nexory::setup {

// "C:\Program Files\TORVA\Nexory" and what lies in it.
std::string installFolder();
std::string updatesFolder();
std::string agentProgram();
std::string updaterProgram();
std::string desktopProgram();

using Bytes = std::span<const std::uint8_t>;

struct NamedFile {
    std::string name;  // file name beside the programs
    Bytes bytes;
};

// A failed step: what failed and the Windows error.
struct StepResult {
    platform::WinCode code = platform::winerr::success;
    std::string what;
    std::string output;  // what the updater's repair printed
    bool ok() const { return code == platform::winerr::success; }
};

// Writes the bytes under a temporary name beside `winPath`, gives a program
// its execute bits, and moves it into place; the folders are made first.
StepResult placeFile(const std::string& winPath, Bytes bytes, bool program);

// Stops a running agent (it holds its program), places the program,
// registers the service or brings an existing one to this configuration,
// starts it and waits until it runs.
StepResult installAgent(Bytes program);

// Places the updater and the data files, registers its service, writes
// the setup's uninstall entry, makes the "Updates" folder and runs
// "--repair", which makes the tree below it.
StepResult installUpdater(Bytes program, const std::vector<NamedFile>& dataFiles);

// What the setup (an Inno Setup installer) leaves for the list of
// installed programs: its uninstall key, and its uninstaller with the
// uninstaller's data beside the programs. The stand-in's uninstaller runs
// the updater's uninstall verb, the part of an uninstall the setup hands
// to the system.
StepResult writeUninstallEntry();

}  // namespace torva::nexory::setup
