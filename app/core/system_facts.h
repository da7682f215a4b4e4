#pragma once
// What the application tells about the computer it runs on.
#include <string>

namespace torva::nexory {

namespace ui {
// The operating system's name ("Windows 11 Pro"); "Mac OSX " becomes "macOS ".
std::string osName();
}  // namespace ui

// The Windows version, "major.minor.build"; empty when it cannot be read.
std::string systemVersion();

// The machine's native architecture, "arm64" or "x64", also for a program
// running under emulation.
std::string systemArch();

}  // namespace torva::nexory
