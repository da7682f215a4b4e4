#pragma once
// Acting as another account of the test machine: declaring it for a scope,
// running a piece of work as it, or running a program as it. As root the
// work runs under the account's own uid, as that account's processes would;
// otherwise the account is declared, which the broker believes from its own
// uid.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_error.h"

namespace testing_support {

// Declares `name` as this process's account until the scope ends, then
// restores what was declared before (or nothing).
class ScopedAccount {
public:
    explicit ScopedAccount(const std::string& name);
    ~ScopedAccount();
    ScopedAccount(const ScopedAccount&) = delete;
    ScopedAccount& operator=(const ScopedAccount&) = delete;

private:
    std::string previous_;
    bool had_ = false;
};

// Runs `work` as `account` (as root in a child process switched to the
// account's uid) and returns what it returned.
platform::WinCode asAccount(const std::string& account, const std::function<platform::WinCode()>& work);

// Runs a host program with arguments as `account` and returns its output (as
// root only its standard output; otherwise its merged output, the program
// killed after `timeout`). `input` is its standard input (a secret such as a
// password is never an argument, which every user may read).
std::string runProgramAs(const std::string& account, const std::string& program,
                         const std::vector<std::string>& arguments, std::chrono::milliseconds timeout,
                         const std::string& input = {});

// Runs a host program as this process's own user with `input` on its
// standard input; its merged output and exit code (-1 when it was killed
// after `timeout` or did not start).
struct ProgramOutput {
    int exitCode = -1;
    std::string output;
};
ProgramOutput runProgramWithInput(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& input, std::chrono::milliseconds timeout);

}  // namespace testing_support
