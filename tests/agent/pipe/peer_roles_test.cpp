// Who the real agent takes its clients for: the desktop application only
// when its program is "TorvaNexory.exe", signed by the maker and run by an
// interactive user; any other interactive client is a host; a service is
// refused without an answer.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "platform/services/service_manager.h"
#include "platform/signing/code_signing.h"

#include "tests/agent/service/agent_service_fixture.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/test_pki.h"

namespace {

namespace svc = platform::svc;
namespace winerr = platform::winerr;
using agent_testing::AgentMachineTest;

std::filesystem::path clientProgram() { return testing_support::buildDir() / "test-programs" / "agent_test_client"; }

class PeerRoleTest : public AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        testing_support::trustTestRoots();
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        runAgent();
    }

    // The client program under winPath, signed by `signer` (none: unsigned).
    void installClient(const std::string& winPath, const std::string& signer) {
        install(clientProgram(), winPath);
        if (!signer.empty()) {
            ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(winPath), signer));
        }
    }

    // Runs the installed client as the interactive user alice and returns its
    // line. As root the program runs under alice's own uid, as a user's
    // program would; otherwise it declares her account.
    std::string runAsAlice(const std::string& winPath, const std::vector<std::string>& arguments = {}) {
        return testing_support::runProgramAs("alice", machine.host(winPath).string(), arguments,
                                             std::chrono::seconds(20));
    }
};

TEST_F(PeerRoleTest, OnlyTheMakerSignedDesktopProgramOfAnInteractiveUserIsNexory) {
    const std::string folder = "C:\\Program Files\\TORVA\\Nexory\\";
    const struct Case {
        const char* what;
        std::string winPath;
        const char* signer;
        bool nexory;
    } cases[] = {
        {"the desktop application", folder + "TorvaNexory.exe", "maker-signer", true},
        {"its name in other letter case", folder + "Beta\\TORVANEXORY.EXE", "maker-signer", true},
        {"the same program unsigned", folder + "Unsigned\\TorvaNexory.exe", "", false},
        {"signed by someone else", folder + "Foreign\\TorvaNexory.exe", "foreign-signer", false},
        {"maker-signed under another name", folder + "TorvaNexoryHelper.exe", "maker-signer", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        installClient(c.winPath, c.signer);
        const std::string line = runAsAlice(c.winPath);
        if (c.nexory) {
            // hostQuery answers the number of live hosts.
            EXPECT_TRUE(line.starts_with("hello=0 hostQuery=0 ")) << line;
            const std::string count = line.substr(std::min(line.size(), std::string("hello=0 hostQuery=0 ").size()));
            EXPECT_FALSE(count.empty() || count == "\n");
            EXPECT_EQ(count.find_first_not_of("0123456789\n"), std::string::npos) << line;
        } else {
            EXPECT_EQ(line, "hello=0 hostQuery=14 NEXORY_NOT_RECOGNISED\n");
        }
    }
}

TEST_F(PeerRoleTest, TheDesktopProgramRunAsAServiceIsRefusedWithoutAnAnswer) {
    const std::string winPath = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    installClient(winPath, "maker-signer");
    auto manager = platform::openServiceManager(svc::managerAllAccess);
    ASSERT_TRUE(manager) << manager.error();
    platform::ServiceConfig config;
    config.name = "NexoryClientProbe";
    config.binaryPath = "\"" + winPath + "\"";
    config.account = "LocalSystem";
    auto service = platform::createService(*manager, config);
    ASSERT_TRUE(service) << service.error();
    ASSERT_EQ(platform::startService(*service), winerr::success);
    EXPECT_EQ(waitForState(*service, svc::stopped).currentState, svc::stopped);
    std::ifstream log(machine.root() / "services" / "logs" / "NexoryClientProbe.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_EQ(text.str(), "closed\n");
}

// The role goes by the program a client runs, not by whatever file its
// program's path names by the time it asks.
TEST_F(PeerRoleTest, AProgramRenamedOverTheRunningOneLendsItNoRole) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
    // A folder alice may write, holding her unsigned program and a copy of the signed one.
    const std::string folder = "C:\\ProgramData\\AliceApps\\";
    installClient(folder + "TorvaNexory.exe", "");
    installClient(folder + "signed.exe", "maker-signer");
    const auto alice = platform::posixUidOf(*platform::lookupAccountName("alice"));
    ASSERT_TRUE(alice);
    for (const auto& entry : {machine.host(folder), machine.host(folder + "TorvaNexory.exe"), machine.host(folder + "signed.exe")}) {
        ASSERT_EQ(::chown(entry.c_str(), *alice, *alice), 0);
    }

    EXPECT_EQ(runAsAlice(folder + "TorvaNexory.exe", {"swap", machine.host(folder + "signed.exe").string()}),
              "hello=0 hostQuery=14 NEXORY_NOT_RECOGNISED\n");
    // The signed program now under that name, started afresh, is the desktop application.
    EXPECT_TRUE(runAsAlice(folder + "TorvaNexory.exe").starts_with("hello=0 hostQuery=0 "));
}

// The digest of a program file's bytes is kept while the file stays as it
// was, never the verdict: with the maker's roots gone the same unchanged
// file is a host's, and the same file written over in place is hashed and
// judged again.
TEST_F(PeerRoleTest, AnUnchangedProgramFileIsStillJudgedOnEveryConnection) {
    const std::string winPath = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    installClient(winPath, "maker-signer");
    // Old enough for its digest to be kept: a file changed within the last
    // seconds is hashed on every connection.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ASSERT_TRUE(runAsAlice(winPath).starts_with("hello=0 hostQuery=0 "));
    ASSERT_TRUE(runAsAlice(winPath).starts_with("hello=0 hostQuery=0 "));

    std::filesystem::remove_all(platform::trustedRootsFolder());
    EXPECT_EQ(runAsAlice(winPath), "hello=0 hostQuery=14 NEXORY_NOT_RECOGNISED\n");
    testing_support::trustTestRoots();
    ASSERT_TRUE(runAsAlice(winPath).starts_with("hello=0 hostQuery=0 "));

    const auto host = machine.host(winPath);
    {
        // One byte changed, written in place: the same file of the same size.
        std::string bytes = testing_support::readHostFile(host);
        bytes[1000] = static_cast<char>(bytes[1000] ^ 1);
        std::fstream out(host, std::ios::binary | std::ios::in | std::ios::out);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_EQ(runAsAlice(winPath), "hello=0 hostQuery=14 NEXORY_NOT_RECOGNISED\n");
}

// Another program holding the desktop program's file without read sharing
// for a moment (a scanner, an indexer) does not cost it its role: the file
// is tried again, 50 ms apart.
TEST_F(PeerRoleTest, TheDesktopProgramHeldForAMomentIsStillRecognised) {
    const std::string desktop = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    installClient(desktop, "maker-signer");
    const std::string line = runAsAlice(desktop, {"held", "80"});
    EXPECT_TRUE(line.starts_with("hello=0 hostQuery=0 ")) << line;
}

// Another user marks the installed desktop program, which every user runs,
// as shared with nobody, through the file layer and with raw locks on every
// marker byte: alice's program is still the desktop application.
TEST_F(PeerRoleTest, AnotherUsersMarksOnTheDesktopProgramNeverCostItsRole) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid";
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    const std::string desktop = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    installClient(desktop, "maker-signer");
    ASSERT_TRUE(runAsAlice(desktop).starts_with("hello=0 hostQuery=0 "));
    const std::string host = machine.host(desktop).string();
    testing_support::AccountWorker bob("bob", [&] {
        auto held = platform::openFile(desktop, platform::accessRead, platform::shareNone,
                                       platform::Disposition::openExisting);
        if (!held) return held.error();
        static platform::File kept;  // the worker's until it ends
        kept = std::move(*held);
        const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
        struct ::flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        l.l_start = std::int64_t{1} << 62;
        return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &l) == 0 ? winerr::success : winerr::lockViolation;
    });
    ASSERT_EQ(bob.setupResult(), winerr::success);
    const std::string line = runAsAlice(desktop);
    EXPECT_TRUE(line.starts_with("hello=0 hostQuery=0 ")) << line;
}

// Each connection has its program judged anew: once the maker's root is no
// longer trusted, the same running desktop program is a host.
TEST_F(PeerRoleTest, EveryConnectionJudgesTheProgramAgain) {
    const std::string desktop = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    installClient(desktop, "maker-signer");
    const std::filesystem::path signals = machine.root() / "signals";
    std::filesystem::create_directories(signals);
    std::filesystem::permissions(signals, std::filesystem::perms::all);
    auto lines = std::async(std::launch::async, [&] {
        return runAsAlice(desktop, {"twice", (signals / "ready").string(), (signals / "go").string()});
    });
    for (int i = 0; i < 2000 && !std::filesystem::exists(signals / "ready"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(signals / "ready"));
    std::filesystem::remove_all(platform::trustedRootsFolder());
    std::ofstream(signals / "go").put('\n');
    const std::string both = lines.get();
    EXPECT_TRUE(both.starts_with("hello=0 hostQuery=0 ")) << both;
    EXPECT_TRUE(both.ends_with("\nhello=0 hostQuery=14 NEXORY_NOT_RECOGNISED\n")) << both;
}

// A connection belongs to the program that made it: once its process runs
// another program, nothing more is answered on it.
TEST_F(PeerRoleTest, AConnectionOutlivingItsProgramIsNotAnswered) {
    const std::string desktop = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
    const std::string other = "C:\\Program Files\\Studio\\hostapp.exe";
    installClient(desktop, "maker-signer");
    installClient(other, "");
    EXPECT_EQ(runAsAlice(other, {"handover", machine.host(desktop).string()}), "closed\n");
}

}  // namespace
