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

#include "platform/win_error.h"

namespace torva::nexory::setup {

inline constexpr const char* installFolder = "C:\\Program Files\\TORVA\\Nexory";
inline constexpr const char* updatesFolder = "C:\\Program Files\\TORVA\\Nexory\\Updates";
inline constexpr const char* agentProgram = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexoryAgent.exe";
inline constexpr const char* updaterProgram = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexoryUpdater.exe";
inline constexpr const char* desktopProgram = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
inline constexpr const char* agentService = "TorvaNexoryTestAgent";
inline constexpr const char* agentAccount = "NT SERVICE\\TorvaNexoryTestAgent";
inline constexpr const char* updaterService = "TorvaNexoryTestUpdater";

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

// Places the updater and the data files, registers its service, makes the
// "Updates" folder and runs "--repair", which makes the tree below it.
StepResult installUpdater(Bytes program, const std::vector<NamedFile>& dataFiles);

}  // namespace torva::nexory::setup
