// Elevations of a hostile user with a uid of his own: huge programs, a
// writer breaking the look before the start, and the machine tool's answer
// when a user waits with several requests. The manager keeps answering
// everyone else, and an approval serves one request only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/broker/scm_elevation.h"
#include "platform/services/elevation.h"
#include "platform/services/elevation_standin.h"
#include "platform/services/internal/scm_wire.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/service_machine.h"
#include "support/temp_machine.h"

namespace {

using namespace std::chrono_literals;
namespace winerr = platform::winerr;
namespace scmwire = platform::scmwire;
using testing_support::AccountWorker;

constexpr const char* probe = "C:\\Tools\\probe.exe";

class ElevationAttackTest : public testing_support::ServiceMachineTest {
protected:
    ElevationAttackTest() { brokerOptions_.consentTimeout = 3s; }

    void SetUp() override {
        ServiceMachineTest::SetUp();
        if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
        std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
        const auto target = machine.host(probe);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::permissions(target.parent_path(), std::filesystem::perms(0755));
        std::filesystem::copy_file(testing_support::buildDir() / "test-programs" / "platform_process_probe", target);
        admin_ = platform::addInteractiveUser("admin", true)->fullName();
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        ASSERT_TRUE(platform::addInteractiveUser("bob"));
        bobUid_ = *platform::posixUidOf(*platform::lookupAccountName("bob"));
        std::filesystem::create_directories(machine.host("C:\\Drop"));
        std::filesystem::permissions(machine.host("C:\\Drop"), std::filesystem::perms(0755));
    }

    // A program of bob's: the probe, its file grown (without disk) to `size` bytes.
    std::string bobsProgram(const std::string& name, std::uint64_t size) {
        const std::string path = "C:\\Drop\\" + name;
        const auto host = machine.host(path);
        std::filesystem::copy_file(machine.host(probe), host, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(host, size);
        EXPECT_EQ(::chown(host.c_str(), bobUid_, bobUid_), 0);
        std::filesystem::permissions(host, std::filesystem::perms(0755));
        return path;
    }

    // An elevation handed over on a connection of its own, as any process may.
    int sendElevation(int program, const std::string& parameter = "exit 0") {
        const int connection = scmwire::connectTo(scmwire::socketPath(machine.root()));
        const scmwire::Message request{{"op", "elevate"}, {"folder", "C:\\Tools"}, {"argc", "1"}, {"arg0", parameter}};
        if (connection >= 0 && program >= 0 && scmwire::sendWithDescriptor(connection, request, program)) return connection;
        if (connection >= 0) ::close(connection);
        return -1;
    }

    static platform::WinCode errorOf(const std::optional<scmwire::Message>& reply) {
        return reply ? scmwire::number(*reply, "error", winerr::generalFailure) : winerr::generalFailure;
    }

    // How long the manager takes to answer a ping (a minute when it does not).
    std::chrono::milliseconds ping() {
        const auto start = std::chrono::steady_clock::now();
        const int connection = scmwire::connectTo(scmwire::socketPath(machine.root()));
        const bool answered = connection >= 0 && scmwire::send(connection, {{"op", "ping"}}) &&
                              errorOf(scmwire::receive(connection, 5s)) == winerr::success;
        if (connection >= 0) ::close(connection);
        if (!answered) return 1min;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    // The account's elevation of a program inside the machine, waited for to its end.
    platform::WinCode elevateAs(const std::string& account, const std::string& program) {
        return testing_support::asAccount(account, [program] {
            auto file = platform::openFile(program, platform::accessRead | platform::accessExecute, platform::shareAll,
                                           platform::Disposition::openExisting);
            if (!file) return file.error();
            auto process = platform::shellExecuteElevated({&*file, "exit 0", "C:\\Tools"});
            if (!process) return process.error();
            process->wait(std::nullopt);
            return winerr::success;
        });
    }

    // The first request of `requester` the manager lists as waiting for the prompt.
    static std::optional<platform::ElevationRequest> waitingOf(const std::string& requester,
                                                               std::chrono::milliseconds within = 20s) {
        const auto account = platform::lookupAccountName(requester)->fullName();
        for (const auto until = std::chrono::steady_clock::now() + within; std::chrono::steady_clock::now() < until;) {
            for (const auto& waiting : platform::waitingElevations())
                if (waiting.requester == account) return waiting;
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }

    std::string admin_;
    platform::PosixUid bobUid_ = 0;
};

// Bob once froze the manager for as long as it took to read his sparse
// file (16 GiB: 74 s; 15 TiB: about 20 h): no pings, no starts, alice's
// install held. A program over the bound is refused before it is read, and
// the ones within it are read away from the loop, his one after another.
TEST_F(ElevationAttackTest, AnotherUsersHugeProgramsNeverHoldTheManagerUp) {
    const std::uint64_t bound = platform::scmelevation::largestElevatedProgram;
    std::vector<std::string> withinBound;
    for (int i = 0; i < 4; ++i) withinBound.push_back(bobsProgram("big" + std::to_string(i) + ".exe", bound));
    const std::string huge = bobsProgram("huge.exe", std::uint64_t(15) << 40);
    AccountWorker bob("bob", [&] {
        const int fd = ::open(machine.host(huge).c_str(), O_RDONLY | O_CLOEXEC);
        const int connection = sendElevation(fd);
        const auto refused = connection < 0 ? winerr::generalFailure : errorOf(scmwire::receive(connection, 5s));
        // As many as an account may have under way, held until bob's process ends.
        for (const auto& program : withinBound)
            if (sendElevation(::open(machine.host(program).c_str(), O_RDONLY | O_CLOEXEC)) < 0)
                return winerr::generalFailure;
        return refused;
    });
    EXPECT_EQ(bob.setupResult(), platform::errorBadExeFormat);
    // While his files are read, everyone else is answered at once.
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < 20; ++i) {
        slowest = std::max(slowest, ping());
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_LT(slowest, 500ms);
    ASSERT_EQ(platform::setElevationAnswer({true, admin_, "alice", probe}), winerr::success);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(elevateAs("alice", probe), winerr::success);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "her elevation waited behind his files";
    EXPECT_LT(ping(), 500ms);
    std::size_t bobsRead = 0;
    for (const auto& waiting : platform::waitingElevations()) bobsRead += waiting.requester.ends_with("\\bob");
    EXPECT_LT(bobsRead, withinBound.size()) << "his files were still being read meanwhile";
}

// A file within the bound when it is handed over, grown (by its owner,
// through a handle he kept for writing) while it is read: it is read no
// further than the bound, and refused.
TEST_F(ElevationAttackTest, AProgramGrownWhileItIsReadIsReadNoFurtherThanTheBound) {
    const std::string program = bobsProgram("growing.exe", platform::scmelevation::largestElevatedProgram);
    AccountWorker bob("bob", [&] {
        const int writer = ::open(machine.host(program).c_str(), O_WRONLY | O_CLOEXEC);
        const int connection = sendElevation(::open(machine.host(program).c_str(), O_RDONLY | O_CLOEXEC));
        if (writer < 0 || connection < 0) return winerr::generalFailure;
        std::this_thread::sleep_for(100ms);
        if (::ftruncate(writer, off_t(15) << 40) != 0) return winerr::generalFailure;
        return errorOf(scmwire::receive(connection, 40s));
    });
    EXPECT_EQ(bob.setupResult(), platform::errorBadExeFormat);
    EXPECT_LT(ping(), 500ms);
}

// Bob, with an approval for his own program, opened it for writing while
// the manager looked at its bytes again under a lease: the lease's signal
// killed the manager (and the agent with it), and the approval stayed for
// his next request. A changed signal on the description he handed over
// did the same. The break now cancels that one request, and the approval
// is spent.
TEST_F(ElevationAttackTest, AWriterDuringTheLastLookCancelsOnlyThatRequestAndSpendsItsApproval) {
    const std::string program = bobsProgram("bobs.exe", std::uint64_t(256) << 20);
    const auto host = machine.host(program);
    for (const bool killSignal : {false, true}) {
        SCOPED_TRACE(killSignal ? "the handed-over description signals SIGKILL" : "the lease's own signal");
        auto attack = std::async(std::launch::async, [&] {
            return testing_support::asAccount("bob", [&] {
                const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
                if (killSignal && ::fcntl(fd, F_SETSIG, SIGKILL) != 0) return winerr::generalFailure;
                const int connection = sendElevation(fd);
                if (connection < 0) return winerr::generalFailure;
                struct stat st {};
                ::fstat(fd, &st);
                const std::string inode = ":" + std::to_string(st.st_ino) + " ";
                // The manager's lease shows in the host's lock list: then he opens the file for writing.
                bool leased = false;
                for (int i = 0; i < 30000 && !leased; ++i) {
                    std::ifstream locks("/proc/locks");
                    for (std::string line; !leased && std::getline(locks, line);)
                        leased = line.find("LEASE") != std::string::npos && line.find(inode) != std::string::npos;
                    if (!leased) std::this_thread::sleep_for(1ms);
                }
                const int writer = ::open(host.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (!leased || writer >= 0 || errno != EWOULDBLOCK) return winerr::lockViolation;  // no break made
                return errorOf(scmwire::receive(connection, 20s));
            });
        });
        const auto waiting = waitingOf("bob");
        ASSERT_TRUE(waiting);
        ASSERT_EQ(platform::setElevationAnswer({true, admin_, "bob", waiting->program, waiting->digest}), winerr::success);
        EXPECT_EQ(attack.get(), platform::errorCancelled);
        EXPECT_LT(ping(), 500ms) << "the manager lives on";
        EXPECT_FALSE(platform::elevationAnswer().approved) << "the approval is spent";
        // The same request again waits for an answer of its own, and none comes.
        EXPECT_EQ(elevateAs("bob", program), platform::errorCancelled);
    }
    // Alice's approved elevation runs as before.
    ASSERT_EQ(platform::setElevationAnswer({true, admin_, "alice", probe}), winerr::success);
    EXPECT_EQ(elevateAs("alice", probe), winerr::success);
}

// Alice queued the installer, then another program: the tool's approval
// went to the last one, which ran as root. With several waiting it approves
// none unless the program is named, and it says what it approved.
TEST_F(ElevationAttackTest, TheToolApprovesOneNamedRequestAndSaysWhich) {
    const std::string other = "C:\\Tools\\other.exe";
    std::filesystem::copy_file(machine.host(probe), machine.host(other));
    {
        std::ofstream appended(machine.host(other), std::ios::app | std::ios::binary);
        appended << "other";
    }
    std::filesystem::permissions(machine.host(other), std::filesystem::perms(0755));
    auto first = std::async(std::launch::async, [&] { return elevateAs("alice", probe); });
    ASSERT_TRUE(waitingOf("alice"));
    auto second = std::async(std::launch::async, [&] { return elevateAs("alice", other); });
    for (int i = 0; i < 2000 && platform::waitingElevations().size() < 2; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(platform::waitingElevations().size(), 2u);
    const auto tool = [](std::vector<std::string> arguments) {
        platform::ChildOptions options;
        options.program = (testing_support::buildDir() / "tools" / "nexory-machine").string();
        options.arguments = std::move(arguments);
        options.timeout = 10s;
        return platform::runChild(options);
    };
    const auto unnamed = tool({"consent", "approve", "admin", "alice"});
    EXPECT_NE(unnamed.exitCode, 0) << unnamed.output;
    EXPECT_NE(unnamed.output.find(probe), std::string::npos) << unnamed.output;
    EXPECT_NE(unnamed.output.find(other), std::string::npos) << unnamed.output;
    EXPECT_FALSE(platform::elevationAnswer().approved);
    const auto named = tool({"consent", "approve", "admin", "alice", "c:\\tools\\PROBE.exe"});
    EXPECT_EQ(named.exitCode, 0) << named.output;
    EXPECT_NE(named.output.find(probe), std::string::npos) << named.output;
    EXPECT_EQ(named.output.find(other), std::string::npos) << named.output;
    EXPECT_EQ(first.get(), winerr::success);
    EXPECT_EQ(second.get(), platform::errorCancelled) << "the other waited for an answer of its own";
    // One request waiting is approved without naming it.
    auto third = std::async(std::launch::async, [&] { return elevateAs("alice", other); });
    ASSERT_TRUE(waitingOf("alice"));
    const auto single = tool({"consent", "approve", "admin", "alice"});
    EXPECT_EQ(single.exitCode, 0) << single.output;
    EXPECT_NE(single.output.find(other), std::string::npos) << single.output;
    EXPECT_EQ(third.get(), winerr::success);
}

}  // namespace
