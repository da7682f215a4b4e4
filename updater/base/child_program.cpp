#include "updater/base/child_program.h"

#include <atomic>

#include "platform/processes/process.h"

namespace torva::nexory::updates {

namespace {

std::atomic<platform::WinCode> lastError{0};

std::string folderOf(const std::string& program) {
    const auto slash = program.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : program.substr(0, slash);
}

}  // namespace

platform::WinCode lastStartError() { return lastError.load(); }

std::optional<ChildResult> runChild(const std::string& program, const std::vector<std::string>& arguments,
                                    std::chrono::milliseconds timeout) {
    platform::ChildOptions options;
    options.program = program;
    options.arguments = arguments;
    options.workingFolder = folderOf(program);
    options.timeout = timeout;
    options.pollPeriod = std::chrono::milliseconds(40);
    options.outputLimit = childOutputLimit;
    const platform::ChildOutcome outcome = platform::runChild(options);
    if (!outcome.started) {
        lastError = outcome.startError;
        return std::nullopt;
    }
    if (outcome.killed) return std::nullopt;  // a child that hangs counts as one that did not start
    ChildResult result;
    result.exitCode = outcome.exitCode < 0 ? unreadableExitCode : static_cast<std::uint32_t>(outcome.exitCode);
    result.output = outcome.output;
    return result;
}

std::string selfTestProgram(const std::string& program, std::string_view expectedVersion,
                            std::chrono::milliseconds timeout) {
    const auto result = runChild(program, {"--selftest"}, timeout);
    if (!result) return "start-" + std::to_string(lastStartError());
    if (result->exitCode != 0) return "exit-" + std::to_string(result->exitCode);
    const std::string expected = "selftest ok " + std::string(expectedVersion);
    if (result->output.compare(0, expected.size(), expected) != 0) return "answer";
    // The version must end the line: "selftest ok 2.1.10" is no answer for 2.1.1.
    if (result->output.size() > expected.size()) {
        const char next = result->output[expected.size()];
        if (next != '\n' && next != '\r') return "answer";
    }
    return {};
}

std::vector<std::string> appendChildRepairLines(std::string_view output) {
    constexpr std::size_t maxLines = 64;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size() && lines.size() < maxLines) {
        const std::size_t end = output.find('\n', start);
        std::string_view line = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end == std::string_view::npos ? output.size() : end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.size() >= 7 && line.size() < 200 && line.starts_with("repair ")) lines.emplace_back(line);
    }
    return lines;
}

}  // namespace torva::nexory::updates
