/*
 * Runs a probe program through runChild and checks the outcome: exit code, signal, collected
 * output, start errors, and how a timeout or a cancel ends the child. Each test takes options from
 * one helper, changes the fields it is about and makes the call, which blocks until the child is
 * over, so the outcome can be examined at once. A child that could not start is reported apart
 * from one that ran and failed.
 */
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/processes/process.h"
#include "tests/platform/processes/process_probe.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::MachineTest;

namespace {

// The first argument picks what the probe does, the rest are its operands. The timeout stops a
// hung child from holding up the tests.
platform::ChildOptions probe(std::vector<std::string> arguments) {
    platform::ChildOptions options;
    options.program = testing_support::processProbe().string();
    options.arguments = std::move(arguments);
    options.timeout = std::chrono::seconds(20);
    return options;
}

}  // namespace

// Adds nothing to the base fixture; it gives the suite its name and its tests the machine.
class RunChild : public MachineTest {};

TEST_F(RunChild, ExitCodesAndSignalDeath) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        int signalNumber;
    };
    const Case cases[] = {
        {{"exit", "0"}, 0, 0},
        {{"exit", "3"}, 3, 0},
        {{"exit", "255"}, 255, 0},
        {{"abort"}, platform::exitCodeSignalled, SIGABRT},
    };
    for (const auto& c : cases) {
        const auto outcome = platform::runChild(probe(c.arguments));
        EXPECT_TRUE(outcome.started) << c.arguments[0];
        // Dying by its own signal does not count as killed, so this is false for the abort case
        // too; the flag is set when runChild ends the child.
        EXPECT_FALSE(outcome.killed) << c.arguments[0];
        EXPECT_NE(outcome.pid, 0u);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.arguments[0];
        EXPECT_EQ(outcome.signalNumber, c.signalNumber) << c.arguments[0];
    }
}

TEST_F(RunChild, MergedOutputEmptyInputAndEnvironment) {
    // Both streams land in one string, in the order the child wrote them.
    EXPECT_EQ(platform::runChild(probe({"both"})).output, "out\nerr\n");
    // The child's input ends at once; one inherited from the test run could make it wait.
    EXPECT_EQ(platform::runChild(probe({"stdin"})).output, "0 eof");

    ::setenv("NEXORY_PROBE_REPLACED", "old", 1);
    auto options = probe({"env", "NEXORY_PROBE_REPLACED"});
    // An entry here wins over the inherited variable of the same name.
    options.environment = {{"NEXORY_PROBE_REPLACED", "new"}};
    EXPECT_EQ(platform::runChild(options).output, "new");
    ::unsetenv("NEXORY_PROBE_REPLACED");

    options = probe({"env", "NEXORY_PROBE_ADDED"});
    // The value has an equals sign and a space of its own, and both must arrive unchanged.
    options.environment = {{"NEXORY_PROBE_ADDED", "a=b c"}};
    EXPECT_EQ(platform::runChild(options).output, "a=b c");

    // The machine root reaches the child, so it sees the same machine.
    options = probe({"env", "NEXORY_MACHINE_ROOT"});
    EXPECT_EQ(platform::runChild(options).output, machine.root().string());
}

TEST_F(RunChild, WorkingFolderInWindowsOrHostForm) {
    auto options = probe({"cwd"});
    options.workingFolder = "C:\\ProgramData";
    // The child reports its folder with symbolic links resolved, so the expected path is made
    // canonical as well.
    EXPECT_EQ(platform::runChild(options).output, fs::canonical(machine.host("C:\\ProgramData")).string());

    options.workingFolder = machine.root().string();
    EXPECT_EQ(platform::runChild(options).output, fs::canonical(machine.root()).string());

    options.workingFolder = "C:\\No Such Folder";
    auto outcome = platform::runChild(options);
    EXPECT_FALSE(outcome.started);
    // A missing folder on a known drive gives this code; the unknown drive below gives another.
    EXPECT_EQ(outcome.startError, platform::winerr::fileNotFound);

    options.workingFolder = "Q:\\Elsewhere";
    outcome = platform::runChild(options);
    EXPECT_FALSE(outcome.started);
    // For a working folder an unknown drive is a directory error, while for the program path it is
    // pathNotFound, as the last test shows.
    EXPECT_EQ(outcome.startError, platform::winerr::directory);
}

TEST_F(RunChild, OutputBeyondTheLimitIsDrainedAndDropped) {
    auto options = probe({"spam", "3000000"});
    options.outputLimit = 1000;
    const auto outcome = platform::runChild(options);
    // Proves that reading went on past the limit: otherwise the child would block on a full pipe
    // and run into the timeout.
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.output, std::string(1000, 'x'));

    // 1 << 23 is 8388608, above the 3000000 bytes written, so nothing is dropped.
    options.outputLimit = 1u << 23;
    EXPECT_EQ(platform::runChild(options).output.size(), 3000000u);
}

TEST_F(RunChild, TimeOutKillsTheChildAndWhatItStarted) {
    auto options = probe({"spawn-sleeper", "20000"});
    options.timeout = std::chrono::milliseconds(300);
    options.pollPeriod = std::chrono::milliseconds(20);
    const auto begin = Clock::now();
    const auto outcome = platform::runChild(options);
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(3));
    EXPECT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.timedOut);
    EXPECT_TRUE(outcome.killed);
    EXPECT_FALSE(outcome.cancelled);
    // A child that runChild killed reports -1, not the exitCodeSignalled of one that died by
    // itself.
    EXPECT_EQ(outcome.exitCode, -1);
    EXPECT_FALSE(platform::processAlive(outcome.pid));

    // The probe prints the id of the process it started, so this also needs the output from before
    // the kill to be kept.
    const auto grandchild = static_cast<platform::ProcessId>(std::stoul(outcome.output));
    ASSERT_NE(grandchild, 0u);
    // SIGKILL of the group is delivered asynchronously; it lands at once in
    // practice, the bound only keeps a loaded machine from failing the test.
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (platform::processAlive(grandchild) && Clock::now() < limit) std::this_thread::yield();
    EXPECT_FALSE(platform::processAlive(grandchild));
}

TEST_F(RunChild, CancelKillsTheChild) {
    auto options = probe({"sleep", "20000"});
    options.pollPeriod = std::chrono::milliseconds(10);
    int polls = 0;
    // True on the third call alone, so the count of 3 at the end also proves that runChild stops
    // asking after a yes.
    options.cancelled = [&] { return ++polls == 3; };
    const auto begin = Clock::now();
    const auto outcome = platform::runChild(options);
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(3));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.killed);
    EXPECT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.exitCode, -1);
    EXPECT_EQ(polls, 3);
}

TEST_F(RunChild, ReturnsWhenTheChildEndsNotAfterAPollPeriod) {
    auto options = probe({"sleep", "0"});
    // Far longer than the 5 seconds allowed below, so the call passes only if the child's end
    // itself wakes the wait.
    options.pollPeriod = std::chrono::seconds(30);
    const auto begin = Clock::now();
    const auto outcome = platform::runChild(options);
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
    EXPECT_EQ(outcome.exitCode, 0);
}

TEST_F(RunChild, ProgramsThatCannotStart) {
    testing_support::writeHostFile(machine.host("C:\\Tools\\notes.exe"), "not a program");
    // Without an execute bit the file exists but cannot be run, even by root, which gives
    // accessDenied and not fileNotFound.
    fs::permissions(machine.host("C:\\Tools\\notes.exe"), fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::string program;
        platform::WinCode error;
    };
    const Case cases[] = {
        {"C:\\Program Files\\Missing\\Missing.exe", platform::winerr::fileNotFound},
        {(machine.root() / "no-such-program").string(), platform::winerr::fileNotFound},
        {"Q:\\Tools\\tool.exe", platform::winerr::pathNotFound},
        {"", platform::winerr::pathNotFound},
        {"C:\\Tools\\notes.exe", platform::winerr::accessDenied},
    };
    for (const auto& c : cases) {
        auto options = probe({});
        options.program = c.program;
        const auto failed = platform::runChild(options);
        EXPECT_FALSE(failed.started) << c.program;
        EXPECT_EQ(failed.startError, c.error) << c.program;
        // No process came into being, so the id stays 0, which is no process's id.
        EXPECT_EQ(failed.pid, 0u) << c.program;
    }
}
