#pragma once
// ShellExecute's "open" of a web address: the program that the signed-in
// user's classes name for its scheme (HKCU Software\Classes\<scheme>\shell\open
// \command, else the machine's under HKLM SOFTWARE\Classes), started with
// the address in place of "%1" and not waited for. When neither names one,
// the host desktop's opener (xdg-open) plays the user's default browser.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Only "http:" and "https:" addresses of printable ASCII without quotes or
// blanks are opened; they are handed over as one argument, never through a
// command interpreter. True when the program was started.
bool shellOpen(const std::string& address);

// The command line split as CommandLineToArgvW splits it for a program
// name and plain arguments (double quotes group, no escapes), "%1" replaced
// by the address (appended when the command has no "%1").
std::vector<std::string> openCommandArguments(std::string_view command, const std::string& address);

}  // namespace platform
