// What a run of the updater program leaves when it is killed, and the next
// run ("--apply") clearing it without touching what is still live.
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "common/grants/grant.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "support/file_holder.h"
#include "tests/updater/installation_fixture.h"

namespace {

using namespace install_testing;
namespace grant = torva::nexory::updates::grant;

const std::string pendingFolder = updatesFolder + "\\pending";
const std::string authorizedFolder = updatesFolder + "\\authorized";
constexpr unsigned shareAll = platform::shareRead | platform::shareWrite | platform::shareDelete;

class InterruptedRunTest : public InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        completeInstallation();
    }

    VerbRun apply() { return runUpdater({"--apply"}); }
    std::string inInstall(const std::string& name) const { return installFolder + "\\" + name; }
    std::string hostText(const std::string& winPath) const { return ts::readHostFile(machine.host(winPath)); }

    ts::Bytes signedImage(std::uint16_t major, std::uint16_t minor, std::uint16_t patch) {
        ts::TempFolder folder;
        const auto file = folder.path() / "image";
        ts::writeHostFile(file, ts::textOf(ts::imageWithVersion(major, minor, patch)));
        EXPECT_TRUE(ts::signWithTestSigner(file, "maker-signer"));
        return ts::bytesOf(ts::readHostFile(file));
    }

    // A remove grant under a fresh grant file name, as the agent writes it.
    void writeRemoveGrant(const std::string& file, const std::string& requestName, std::int64_t issued) {
        grant::Grant g;
        g.kind = grant::Kind::remove;
        g.name = requestName;
        g.issued = issued;
        ASSERT_TRUE(g.isWellFormed());
        ASSERT_EQ(platform::writeFileReplacing(authorizedFolder + "\\" + file, g.text()), platform::winerr::success);
    }

    std::vector<std::string> authorized() const {
        std::vector<std::string> names;
        if (auto listing = platform::listFolder(authorizedFolder))
            for (const auto& entry : *listing) names.push_back(entry.name);
        return names;
    }
};

TEST_F(InterruptedRunTest, AKilledApplicationUpdateLeavesItsUpdateFileForTheNextRunToClear) {
    const std::string program = inInstall("TorvaNexory.exe");
    const std::string update = inInstall("TorvaNexory.update.exe");
    const std::string before = hostText(program);
    const ts::Bytes newer = signedImage(1, 4, 3);
    const ts::Bytes package = ts::storedPackage("TorvaNexory.exe", newer);
    ts::writeHostFile(machine.host(pendingFolder + "\\update.zip"), ts::textOf(package));
    ts::writeHostFile(machine.host(pendingFolder + "\\update.sig"), ts::packageSignature(package));
    ts::writeHostFile(machine.host(pendingFolder + "\\update.version"), "1.4.3");

    // The running application holds its program without delete sharing, so
    // the run waits for it with the new program written beside it: killed there.
    ts::FileHolder application(program, platform::accessRead, platform::shareRead);
    ASSERT_TRUE(application.held()) << application.status();
    platform::ChildOptions options;
    options.program = updaterProgram;
    options.arguments = {"--apply"};
    options.timeout = std::chrono::seconds(60);
    options.pollPeriod = std::chrono::milliseconds(5);
    options.cancelled = [&] {
        const auto info = platform::fileInfo(update);
        return info && info->size == newer.size();
    };
    const auto killed = platform::runChild(options);
    ASSERT_TRUE(killed.cancelled) << killed.output;
    ASSERT_TRUE(exists(update));
    application.release();

    const VerbRun next = apply();
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_EQ(next.lines, std::vector<std::string>{"nothing-pending"});  // the killed run took the package
    EXPECT_FALSE(exists(update));
    EXPECT_EQ(hostText(program), before);
}

TEST_F(InterruptedRunTest, UpdateFilesAndSetAsideCopiesGoUnlessAProcessRunsFromThem) {
    // As kills leave them: the application's former program after its
    // update's move, the agent's new program before its move, the new updater
    // during its self-test. The agent service still runs its former program.
    ts::writeHostFile(machine.host(inInstall("TorvaNexory.previous.exe")), ts::textOf(ts::imageWithVersion(1, 4, 1)));
    ts::writeHostFile(machine.host(inInstall("TorvaNexoryAgent.exe")), ts::textOf(ts::imageWithVersion(2, 0, 0)));
    ts::writeHostFile(machine.host(inInstall("TorvaNexoryAgent.update.exe")), ts::textOf(ts::imageWithVersion(2, 0, 1)));
    ts::writeHostFile(machine.host(inInstall("TorvaNexoryUpdater.update.exe")), "partly written");
    const std::string runningCopy = inInstall("TorvaNexoryAgent.previous-1.exe");
    std::filesystem::copy_file(ts::fileHolderProgram(), machine.host(runningCopy));
    ts::FileHolder agent(inInstall("TorvaNexoryAgent.exe"), platform::accessRead, shareAll,
                         machine.host(runningCopy).string());
    ASSERT_TRUE(agent.held()) << agent.status();

    const VerbRun run = apply();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines, std::vector<std::string>{"nothing-pending"});
    for (const char* gone : {"TorvaNexory.previous.exe", "TorvaNexoryAgent.update.exe", "TorvaNexoryUpdater.update.exe"})
        EXPECT_FALSE(exists(inInstall(gone))) << gone;
    EXPECT_TRUE(exists(runningCopy));
    for (const char* kept : {"TorvaNexory.exe", "TorvaNexoryAgent.exe", "TorvaNexoryUpdater.exe"})
        EXPECT_TRUE(exists(inInstall(kept))) << kept;

    agent.release();
    EXPECT_EQ(apply().lines, std::vector<std::string>{"nothing-pending"});
    EXPECT_FALSE(exists(runningCopy));
}

TEST_F(InterruptedRunTest, AGrantWhoseRequestWasTakenGoesOnceItsWindowHasPassed) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    // A killed run took this grant's request; ten minutes have passed since.
    writeRemoveGrant("0001.grant", "remove-Foo.req", now - 601);
    // The application is about to drop the request of this one.
    writeRemoveGrant("0002.grant", "remove-Bar.req", now);

    EXPECT_EQ(apply().lines, std::vector<std::string>{"nothing-pending"});
    EXPECT_EQ(authorized(), std::vector<std::string>{"0002.grant"});

    ts::writeHostFile(machine.host(pendingFolder + "\\remove-Bar.req"), "");
    EXPECT_EQ(apply().lines, std::vector<std::string>{"remove-Bar rejected absent"});
    EXPECT_TRUE(authorized().empty());
}

TEST_F(InterruptedRunTest, ARegistryWriteCutShortLeavesNoTemporaryHive) {
    const auto registry = machine.root() / "registry";
    const std::string hive = ts::readHostFile(registry / "HKLM.hive");
    // The hive's temporary copy of a writer that died half-way through it.
    const pid_t writer = ::fork();
    if (writer == 0) ::_exit(0);
    ASSERT_GT(writer, 0);
    ::waitpid(writer, nullptr, 0);
    const auto temporary = registry / ("HKLM.hive.tmp" + std::to_string(writer));
    ts::writeHostFile(temporary, hive.substr(0, hive.size() / 2));

    EXPECT_EQ(apply().lines, std::vector<std::string>{"nothing-pending"});
    EXPECT_FALSE(std::filesystem::exists(temporary));
    auto key = platform::reg::openKey(platform::reg::Root::localMachine, torva::nexory::updates::ServiceNames{}.uninstallKey,
                                      platform::reg::readAccess | platform::reg::wow64Key64);
    ASSERT_TRUE(key);
    const auto uninstaller = platform::reg::getString(*key, "UninstallString", 1024);
    ASSERT_TRUE(uninstaller);
    EXPECT_EQ(*uninstaller, "\"" + installFolder + "\\unins000.exe\"");
}

}  // namespace
