// Elevated starts through the broker: the consent answer, the 32-bit exit
// code, waiting, and the held files the host cannot start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/program_mode.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"
#include "platform/services/internal/scm_wire.h"
#include "support/as_account.h"
#include "support/service_machine.h"
#include "support/temp_machine.h"

namespace {

using namespace std::chrono_literals;
namespace winerr = platform::winerr;

constexpr const char* probe = "C:\\Tools\\probe.exe";

class ElevationTest : public testing_support::ServiceMachineTest {
protected:
    // A request no answer names is cancelled soon.
    ElevationTest() { brokerOptions_.consentTimeout = 400ms; }

    void SetUp() override {
        ServiceMachineTest::SetUp();
        const auto target = machine.host(probe);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(testing_support::buildDir() / "test-programs" / "platform_process_probe", target);
        admin_ = platform::addInteractiveUser("admin", true)->fullName();
        approve();
    }

    // The administrator's approval of the test's next start of the probe.
    void approve() { ASSERT_EQ(platform::setElevationAnswer({true, admin_, "LocalSystem", probe}), winerr::success); }

    // Alice and bob, each with a uid of the host; the administrator approves
    // alice's start of the probe.
    void approveForAliceWithBobBeside() {
        std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
        std::filesystem::permissions(machine.host("C:\\Tools"), std::filesystem::perms(0755));
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        ASSERT_TRUE(platform::addInteractiveUser("bob"));
        ASSERT_EQ(platform::setElevationAnswer({true, admin_, "alice", probe}), winerr::success);
    }

    platform::File held(unsigned access = platform::accessRead | platform::accessExecute) {
        auto file = platform::openFile(probe, access, platform::shareAll, platform::Disposition::openExisting);
        EXPECT_TRUE(file) << file.error();
        return file ? std::move(*file) : platform::File{};
    }

    platform::Result<platform::ElevatedProcess> start(const platform::File& program, const std::string& parameters) {
        return platform::shellExecuteElevated({&program, parameters, "C:\\Tools"});
    }

    std::string admin_;
};

TEST_F(ElevationTest, TheWholeExitCodeComesBack) {
    const auto program = held();
    const struct {
        const char* parameters;
        std::uint32_t code;
    } cases[] = {
        {"exit-process 3010", 3010},
        {"exit-process 1603", 1603},
        {"exit-process 4294967295", 0xFFFFFFFFu},
        {"exit 7", 7},
        {"abort", platform::exitCodeTerminated},
    };
    for (const auto& c : cases) {
        approve();
        auto process = start(program, c.parameters);
        ASSERT_TRUE(process) << c.parameters << ": " << process.error();
        EXPECT_GT(process->id(), 0u);
        ASSERT_EQ(process->wait(std::nullopt), winerr::success) << c.parameters;
        EXPECT_EQ(*process->exitCode(), c.code) << c.parameters;
    }
}

TEST_F(ElevationTest, AWaitWithATimeOutSeesTheProcessStillRunning) {
    const auto program = held();
    auto process = start(program, "sleep 600");
    ASSERT_TRUE(process);
    EXPECT_EQ(process->wait(20ms), winerr::waitTimeout);
    EXPECT_EQ(*process->exitCode(), platform::stillActive);
    EXPECT_EQ(process->wait(std::nullopt), winerr::success);
    EXPECT_EQ(*process->exitCode(), 0u);
}

TEST_F(ElevationTest, OnlyAnAdministratorsApprovalOfThisVeryStartStartsIt) {
    const auto program = held();
    const auto user = platform::addInteractiveUser("alice");
    const std::string digest = platform::programDigest(program.hostDescriptor());
    ASSERT_EQ(digest.size(), 64u);
    const struct {
        platform::ElevationAnswer answer;
        platform::WinCode result;
    } cases[] = {
        {{false, {}, {}, {}}, platform::errorCancelled},
        {{true, user->fullName(), "LocalSystem", probe}, platform::errorCancelled},
        {{true, "nobody", "LocalSystem", probe}, platform::errorCancelled},
        {{true, "LocalSystem", "LocalSystem", probe}, platform::errorCancelled},
        {{true, admin_, "alice", probe}, platform::errorCancelled},                            // for another account
        {{true, admin_, "LocalSystem", "C:\\Tools\\other.exe", digest}, platform::errorCancelled},  // another program
        {{true, admin_, "LocalSystem", "C:\\Elsewhere\\probe.exe", digest}, platform::errorCancelled},
        {{true, admin_, "LocalSystem", probe, std::string(64, '0')}, platform::errorCancelled},   // other bytes
        {{true, admin_, "LocalSystem", "C:\\TOOLS\\PROBE.EXE"}, winerr::success},
        {{true, admin_, "NT AUTHORITY\\SYSTEM", "c:\\tools\\Probe.exe"}, winerr::success},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(platform::setElevationAnswer(c.answer), winerr::success) << c.answer.program;
        const auto got = platform::elevationAnswer();
        EXPECT_EQ(got.approved, c.answer.approved);
        auto process = start(program, "exit 0");
        EXPECT_EQ(process ? winerr::success : process.error(), c.result) << c.answer.account << " " << c.answer.program;
        if (process) process->wait(std::nullopt);
    }
    // A program named by its file name alone, or by a path outside the machine, is no answer.
    for (const char* named : {"probe.exe", "/tmp/probe.exe", "Tools\\probe.exe"})
        EXPECT_EQ(platform::setElevationAnswer({true, admin_, "LocalSystem", named, digest}), winerr::invalidParameter)
            << named;
    // An approval is used by the start it approves; the next one is declined.
    approve();
    auto once = start(program, "exit 0");
    ASSERT_TRUE(once);
    once->wait(std::nullopt);
    EXPECT_FALSE(platform::elevationAnswer().approved);
    EXPECT_EQ(start(program, "exit 0").error(), platform::errorCancelled);
    // An answer of an earlier machine names no request: it approves none.
    testing_support::writeHostFile(machine.root() / "machine" / "elevation.txt",
                                   "approve\t" + admin_ + "\tLocalSystem\t" + probe + "\n");
    EXPECT_EQ(start(program, "exit 0").error(), platform::errorCancelled);
}

// The attack the README's "consent approve" step once opened: any local
// user handed the manager a program of his and it ran as root. An approval
// is alice's for her program; bob's request is declined and leaves it to her.
TEST_F(ElevationTest, AnotherUsersRequestNeverUsesHerApproval) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    approveForAliceWithBobBeside();
    const auto elevate = [this] {
        const auto program = held();
        auto process = start(program, "exit 0");
        if (!process) return process.error();
        process->wait(std::nullopt);
        return winerr::success;
    };
    EXPECT_EQ(testing_support::asAccount("bob", elevate), platform::errorCancelled);
    EXPECT_TRUE(platform::elevationAnswer().approved) << "her approval waits for her";
    EXPECT_EQ(testing_support::asAccount("alice", elevate), winerr::success);
    EXPECT_EQ(testing_support::asAccount("alice", elevate), platform::errorCancelled) << "used once";
}

// An approval once named the program by its file name alone: alice's own
// program of that name, outside the machine's drives or elsewhere inside
// it, ran as root, and every user could read what was approved. Her copies
// are declined and leave the approval to the very file; bob cannot read it.
TEST_F(ElevationTest, AnApprovalNamesTheWholePathAndTheContent) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    approveForAliceWithBobBeside();
    const auto answer = machine.root() / "machine" / "elevation.txt";
    EXPECT_EQ(std::filesystem::status(answer).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_FALSE(testing_support::asAccount("bob", [] { return platform::elevationAnswer().approved; }));
    // Her own copies: outside every drive, and in a folder of hers inside the machine.
    const auto outside = std::filesystem::temp_directory_path() / ("nexory-elevation-" + std::to_string(::getpid()));
    const std::string inside = "C:\\Users\\Public\\probe.exe";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(machine.host(inside).parent_path());
    for (const auto& copy : {outside / "probe.exe", machine.host(inside)}) {
        std::filesystem::copy_file(machine.host(probe), copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(copy, std::filesystem::perms(0755));
    }
    const auto elevate = [this](const std::string& path) {
        return [this, path] {
            auto file = platform::openFile(path, platform::accessRead | platform::accessExecute, platform::shareAll,
                                           platform::Disposition::openExisting);
            if (!file) return file.error();
            auto process = start(*file, "exit 0");
            if (!process) return process.error();
            process->wait(std::nullopt);
            return winerr::success;
        };
    };
    // A program outside the machine is no file a handle of its own opens: she hands it over as any process may.
    const auto elevateHost = [this](const std::filesystem::path& file) {
        return [this, file] {
            const int program = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            const int connection = platform::scmwire::connectTo(platform::scmwire::socketPath(machine.root()));
            const platform::scmwire::Message request{{"op", "elevate"}, {"folder", "C:\\Tools"}, {"argc", "0"}};
            const bool sent = program >= 0 && connection >= 0 &&
                              platform::scmwire::sendWithDescriptor(connection, request, program);
            const auto reply = sent ? platform::scmwire::receive(connection, 10s) : std::nullopt;
            ::close(program);
            ::close(connection);
            return reply ? platform::scmwire::number(*reply, "error", winerr::generalFailure) : winerr::generalFailure;
        };
    };
    EXPECT_EQ(testing_support::asAccount("alice", elevateHost(outside / "probe.exe")), platform::errorCancelled);
    EXPECT_EQ(testing_support::asAccount("alice", elevate(inside)), platform::errorCancelled);
    EXPECT_TRUE(platform::elevationAnswer().approved) << "the approval waits for the very file";
    EXPECT_EQ(testing_support::asAccount("alice", elevate(probe)), winerr::success);
    // The very file, once its bytes have changed since the approval.
    ASSERT_EQ(platform::setElevationAnswer({true, admin_, "alice", probe}), winerr::success);
    {
        std::ofstream appended(machine.host(probe), std::ios::app | std::ios::binary);
        appended << "changed";
    }
    EXPECT_EQ(testing_support::asAccount("alice", elevate(probe)), platform::errorCancelled);
    std::filesystem::remove_all(outside);
}

// The prompt answered while the elevation waits, as an administrator does
// on a running machine: the machine tool approves the very request alice's
// program waits with, whatever folder it is in.
class ElevationPromptTest : public ElevationTest {
protected:
    ElevationPromptTest() { brokerOptions_.consentTimeout = 20s; }
};

TEST_F(ElevationPromptTest, TheToolApprovesTheRequestThatWaits) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
    approveForAliceWithBobBeside();
    ASSERT_EQ(platform::useElevationAnswer(), winerr::success);  // nobody has answered yet
    auto elevated = std::async(std::launch::async, [this] {
        return testing_support::asAccount("alice", [this] {
            const auto program = held();
            auto process = start(program, "exit 0");
            if (!process) return process.error();
            process->wait(std::nullopt);
            return winerr::success;
        });
    });
    std::vector<platform::ElevationRequest> waiting;
    for (int i = 0; i < 500 && waiting.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        waiting = platform::waitingElevations();
    }
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_EQ(waiting[0].program, probe);
    EXPECT_EQ(std::filesystem::status(machine.root() / "machine" / "elevation-requests.txt").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    platform::ChildOptions tool;
    tool.program = (testing_support::buildDir() / "tools" / "nexory-machine").string();
    tool.arguments = {"consent", "approve", "admin", "alice"};
    tool.timeout = 10s;
    const auto outcome = platform::runChild(tool);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    EXPECT_EQ(elevated.get(), winerr::success);
    EXPECT_TRUE(platform::waitingElevations().empty());
}

TEST_F(ElevationTest, FilesTheHostCannotStartAreRefused) {
    // A handle without execute access.
    EXPECT_EQ(start(held(platform::accessRead), "exit 0").error(), winerr::accessDenied);
    // A file someone holds open for writing.
    approve();
    {
        const auto program = held();
        auto writer = platform::openFile(probe, platform::accessWrite, platform::shareAll, platform::Disposition::openExisting);
        ASSERT_TRUE(writer);
        EXPECT_EQ(start(program, "exit 0").error(), winerr::sharingViolation);
    }
    // A file that is no program.
    ASSERT_EQ(platform::writeFileReplacing("C:\\Tools\\notes.exe", std::string(512, 'x')), winerr::success);
    auto notes = platform::openFile("C:\\Tools\\notes.exe", platform::accessWrite, platform::shareNone,
                                    platform::Disposition::openExisting);
    ASSERT_TRUE(notes);
    ASSERT_EQ(platform::allowProgramStart(*notes), winerr::success);
    notes->close();
    auto text = platform::openFile("C:\\Tools\\notes.exe", platform::accessRead | platform::accessExecute,
                                   platform::shareRead, platform::Disposition::openExisting);
    ASSERT_TRUE(text);
    ASSERT_EQ(platform::setElevationAnswer({true, admin_, "LocalSystem", "C:\\Tools\\notes.exe"}), winerr::success);
    EXPECT_EQ(start(*text, "").error(), platform::errorBadExeFormat);
}

}  // namespace
