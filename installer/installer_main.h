#pragma once
// The installer's entry: arguments, the window and its message loop, and
// the modes that show no window ("--verify", "--self-test").
#include <string>
#include <vector>

namespace torva::nexory::installer {

// The process exit code; a start-up failure (1) outside the verify and
// self-test modes shows the error box first.
int installerMain(const std::vector<std::string>& arguments);

// Command line, window, message loop.
int installerRun(const std::vector<std::string>& arguments);

}  // namespace torva::nexory::installer
