#pragma once
// Running a program of the installation as a child with its output captured:
// the self-test of a new updater copy and the repair lines it prints.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_error.h"

namespace torva::nexory::updates {

struct ChildResult {
    std::uint32_t exitCode = 0;
    std::string output;  // standard output and error, at most childOutputLimit bytes
};

inline constexpr std::size_t childOutputLimit = 16384;
inline constexpr std::uint32_t unreadableExitCode = 99;
inline constexpr std::chrono::milliseconds selfTestTimeout{30000};
inline constexpr std::chrono::milliseconds repairTimeout{120000};

// The system error of the last child that could not be started in this
// process; 0 until one fails.
platform::WinCode lastStartError();

// Runs the program from its own folder with the arguments; none when it
// could not start or did not end within the time-out (it is then killed).
std::optional<ChildResult> runChild(const std::string& program, const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds timeout);

// Empty when the program passed its self-test for the version, else the
// reason: "start-<error>", "exit-<code>" or "answer".
std::string selfTestProgram(const std::string& program, std::string_view expectedVersion,
                            std::chrono::milliseconds timeout = selfTestTimeout);

// The "repair ..." lines of a child's output (7 to 199 bytes each, at most 64).
std::vector<std::string> appendChildRepairLines(std::string_view output);

}  // namespace torva::nexory::updates
