// Elevated starts through the broker: the consent answer, the 32-bit exit
// code, waiting, and the held files the host cannot start.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "platform/files/program_mode.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"
#include "support/service_machine.h"

namespace {

using namespace std::chrono_literals;
namespace winerr = platform::winerr;

constexpr const char* probe = "C:\\Tools\\probe.exe";

class ElevationTest : public testing_support::ServiceMachineTest {
protected:
    void SetUp() override {
        ServiceMachineTest::SetUp();
        const auto target = machine.host(probe);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(testing_support::buildDir() / "test-programs" / "platform_process_probe", target);
        admin_ = platform::addInteractiveUser("admin", true)->fullName();
        ASSERT_EQ(platform::setElevationAnswer({true, admin_}), winerr::success);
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

TEST_F(ElevationTest, OnlyAnAdministratorsApprovalStartsAnything) {
    const auto program = held();
    const auto user = platform::addInteractiveUser("alice");
    const struct {
        platform::ElevationAnswer answer;
        platform::WinCode result;
    } cases[] = {
        {{false, {}}, platform::errorCancelled},
        {{true, user->fullName()}, platform::errorCancelled},
        {{true, "nobody"}, platform::errorCancelled},
        {{true, "LocalSystem"}, platform::errorCancelled},
        {{true, admin_}, winerr::success},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(platform::setElevationAnswer(c.answer), winerr::success);
        const auto got = platform::elevationAnswer();
        EXPECT_EQ(got.approved, c.answer.approved);
        auto process = start(program, "exit 0");
        EXPECT_EQ(process ? winerr::success : process.error(), c.result) << c.answer.account;
        if (process) process->wait(std::nullopt);
    }
}

TEST_F(ElevationTest, FilesTheHostCannotStartAreRefused) {
    // A handle without execute access.
    EXPECT_EQ(start(held(platform::accessRead), "exit 0").error(), winerr::accessDenied);
    // A file someone holds open for writing.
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
    EXPECT_EQ(start(*text, "").error(), platform::errorBadExeFormat);
}

}  // namespace
