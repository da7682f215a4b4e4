// The system installed the way scripts/run installs it, through the verbs of
// nexory-machine: the agent and the updater placed and registered, the
// updater's repair laying out "Updates" with its own owners and modes, and
// the maker-signed desktop stand-in run by an interactive user with real
// uids. Nothing is handed to the agent that repair did not give it.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <sodium.h>

#include "platform/security/accounts.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/security/security_standin.h"
#include "platform/services/service_manager.h"
#include "common/names/names.h"
#include "common/tvrc/tvrc.h"
#include "common/tvrc/tvrc_pipe.h"
#include "platform/pipes/local_pipe.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/pe_image_writer.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;

const std::string installFolder = "C:\\Program Files\\TORVA\\Nexory";
const std::string updatesFolder = installFolder + "\\Updates";
const std::string pluginName = "Aurelia Verb.vst3";
const std::string requestName = "install-vst3-" + pluginName;
// The vst3 installation of the sample catalogue's first product.
constexpr const char* sampleBuild = "aurelia-verb-2.1.0-b412";
// The digest the catalogue carries for that build's VST3 archive: the one
// the download double serves, made at build time.
std::string sampleArchive() {
    const juce::var digests = juce::JSON::parse(
        juce::File((ts::catalogueArchivesFolder() / "archives.json").string()).loadFileAsString());
    return digests["aurelia-verb-2-1-0-vst3-a9de6fec0f600d191af5721398cd89215d2be9a1"].toString().toStdString();
}

struct ProgramRun {
    int exitCode = -1;
    std::string output;
};

std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    char hex[2 * sizeof digest + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::vector<juce::var> answersOf(const std::string& output) {
    std::vector<juce::var> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) answers.push_back(juce::JSON::parse(juce::String::fromUTF8(line.c_str())));
    return answers;
}

class MachineInstallationTest : public ts::MachineTest {
protected:
    void SetUp() override {
        if (!platform::accountsUseRealUids()) GTEST_SKIP() << "needs root: the accounts of an installation have their own uids";
        // The machine's accounts must reach it, as scripts/run makes sure.
        fs::permissions(machine.root(), fs::perms(0755));
        administrator_.emplace("LocalSystem");
        ts::trustTestRoots();
        store_.emplace();
        store_->addAccount(account_);
    }

    void TearDown() override {
        if (!administrator_) return;
        EXPECT_EQ(tool({"shutdown"}).exitCode, 0);
        store_.reset();
        administrator_.reset();
    }

    static ProgramRun run(const std::string& program, const std::vector<std::string>& arguments) {
        platform::ChildOptions options;
        options.program = program;
        options.arguments = arguments;
        options.timeout = std::chrono::seconds(120);
        const auto outcome = platform::runChild(options);
        EXPECT_TRUE(outcome.started) << program << " " << outcome.startError;
        return {outcome.exitCode, outcome.output};
    }

    static ProgramRun tool(const std::vector<std::string>& arguments) {
        return run((ts::buildDir() / "tools" / "nexory-machine").string(), arguments);
    }

    // Every step of scripts/run that makes the installation.
    void installAsScriptsRunDoes() {
        const fs::path desktop = machine.root() / "TorvaNexory.exe";
        fs::copy_file(ts::buildDir() / "test-programs" / "nexory_test_client", desktop);
        ASSERT_TRUE(ts::signWithTestSigner(desktop, "maker-signer"));
        ProgramRun step = tool({"install-desktop", desktop.string(), "alice"});
        ASSERT_EQ(step.exitCode, 0) << step.output;
        step = tool({"install-agent", (ts::buildDir() / "TorvaNexoryAgent").string()});
        ASSERT_EQ(step.exitCode, 0) << step.output;
        step = tool({"install-updater", (ts::buildDir() / "TorvaNexoryUpdater").string(),
                     (ts::sourceDir() / "updater" / "data").string()});
        ASSERT_EQ(step.exitCode, 0) << step.output;
        repairOutput_ = step.output;
    }

    ProgramRun updater(const std::vector<std::string>& arguments) {
        return run(machine.host(installFolder + "\\TorvaNexoryUpdater.exe").string(), arguments);
    }

    std::vector<std::string> entriesOf(const std::string& winFolder) const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(machine.host(winFolder))) names.push_back(entry.path().filename());
        return names;
    }

    ts::StoreAccount account_;
    std::optional<ts::StoreDouble> store_;
    std::optional<ts::ScopedAccount> administrator_;
    std::string repairOutput_;
};

TEST_F(MachineInstallationTest, AGrantOfTheAgentInstallsAPluginThroughTheUpdater) {
    installAsScriptsRunDoes();
    // The installation is whole: repair finds its uninstall entry and uninstaller.
    EXPECT_EQ(repairOutput_.find("repair programs absent"), std::string::npos) << repairOutput_;
    EXPECT_NE(repairOutput_.find("repair uninstaller unchanged"), std::string::npos) << repairOutput_;
    // The agent's group may cross the grants folder and add to it, not list it.
    struct ::stat grants {};
    ASSERT_EQ(::stat(machine.host(updatesFolder + "\\authorized").c_str(), &grants), 0);
    EXPECT_EQ(grants.st_mode & 07777, 01730);
    ProgramRun nothing = updater({"--apply"});
    EXPECT_EQ(nothing.exitCode, 0);
    EXPECT_EQ(nothing.output, "nothing-pending\n");

    // The maker's plug-in the catalogue offers, as the application unpacked it.
    const fs::path image = machine.root() / "plugin.bin";
    const auto bytes = ts::pluginImage("aurelia-verb", "2.1.0", sampleBuild, "VST3");
    ts::writeHostFile(image, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(ts::signWithTestSigner(image, "maker-signer"));
    const std::string plugin = ts::readHostFile(image);
    const std::string grant = "HNGRANT1\nkind=install\nname=" + requestName + "\nproduct=aurelia-verb\nbuild=" +
                              sampleBuild + "\nversion=2.1.0\nformat=vst3\nbinary=" + sha256Hex(plugin) +
                              "\narchive=" + sampleArchive() + "\nissued=1\n";

    // The password goes in on standard input, as scripts/run passes it.
    const auto signedIn =
        ts::runProgramWithInput((ts::buildDir() / "tools" / "nexory-machine").string(),
                                {"desktop", "alice", "login", account_.email, "catalog", "0", "grant", grant},
                                account_.password + "\n", std::chrono::seconds(120));
    const ProgramRun desktop{signedIn.exitCode, signedIn.output};
    ASSERT_EQ(desktop.exitCode, 0) << desktop.output;
    const auto answers = answersOf(desktop.output);
    ASSERT_EQ(answers.size(), 3u) << desktop.output;
    ASSERT_TRUE(static_cast<bool>(answers[0]["affirmative"])) << desktop.output;
    ASSERT_EQ(static_cast<int>(answers[2]["status"]), 0) << answers[2]["code"].toString();
    ASSERT_EQ(entriesOf(updatesFolder + "\\authorized").size(), 1u);

    // The application drops the request file as the user, then starts the updater.
    ASSERT_EQ(ts::asAccount("alice", [&] {
                  return platform::writeFileReplacing(updatesFolder + "\\pending\\" + requestName, plugin);
              }),
              platform::winerr::success);
    const ProgramRun applied = updater({"--apply"});
    EXPECT_EQ(applied.exitCode, 0) << applied.output;
    EXPECT_EQ(applied.output, "install-vst3 installed aurelia-verb 2.1.0\n");
    const std::string placed = "C:\\Program Files\\Common Files\\VST3\\" + pluginName + "\\Contents\\x86_64-win\\" + pluginName;
    EXPECT_EQ(ts::readHostFile(machine.host(placed)), plugin);
    EXPECT_TRUE(entriesOf(updatesFolder + "\\authorized").empty());  // used once

    nothing = updater({"--apply"});
    EXPECT_EQ(nothing.output, "nothing-pending\n");
}

// The tool's status speaks only to the agent itself: another user serving
// the agent's pipe name, with a server that answers like the agent, is named
// and makes the status fail.
TEST_F(MachineInstallationTest, StatusTrustsNoOtherServerOfThePipe) {
    installAsScriptsRunDoes();
    EXPECT_EQ(tool({"status"}).exitCode, 0);
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
    ASSERT_TRUE(manager);
    auto agent = platform::openService(*manager, torva::nexory::names::agentService, platform::svc::allAccess);
    ASSERT_TRUE(agent);
    ASSERT_TRUE(platform::controlService(*agent, platform::svc::controlStop));
    for (int i = 0; i < 500 && platform::connectPipe(torva::nexory::names::agentPipePath); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // Bob's server answers every hello as an agent would.
    ts::AccountWorker bob("bob", [] {
        auto listener = platform::PipeListener::create(torva::nexory::names::agentPipePath);
        if (!listener) return listener.error();
        std::thread([served = std::move(*listener)]() mutable {
            for (;;) {
                auto client = served.accept();
                if (!client) continue;
                auto message = client->readMessage(tvrc::pipeFraming);
                tvrc::Frame request, answer;
                if (!message || !tvrc::decodeFrame(*message, request)) continue;
                torva::nexory::Reply reply;
                reply.agentVersion = "9.9.9";
                answer.op = static_cast<std::uint16_t>(torva::nexory::MessageType::reply);
                answer.requestId = request.requestId;
                answer.payload = tvrc::encodeReply(reply);
                (void)client->writeAll(tvrc::encodeFrame(answer));
            }
        }).detach();
        return platform::winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), platform::winerr::success);
    // Started again (once its last process has gone), it waits for its name.
    platform::WinCode started = platform::winerr::serviceAlreadyRunning;
    for (int i = 0; i < 250 && started == platform::winerr::serviceAlreadyRunning; ++i) {
        started = platform::startService(*agent);
        if (started == platform::winerr::serviceAlreadyRunning) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(started, platform::winerr::success);

    const ProgramRun status = tool({"status"});
    EXPECT_EQ(status.exitCode, 1) << status.output;
    EXPECT_EQ(status.output.find("9.9.9"), std::string::npos) << status.output;
    EXPECT_NE(status.output.find("agent hello: refused"), std::string::npos) << status.output;
}

// The desktop program runs as the user alone: no group of the caller's goes with it.
TEST_F(MachineInstallationTest, TheDesktopProgramRunsWithTheUsersGroupOnly) {
    const fs::path id = machine.root() / "id";
    fs::copy_file("/usr/bin/id", id);  // plays the desktop program, and tells its groups
    ASSERT_EQ(tool({"install-desktop", id.string(), "alice"}).exitCode, 0);
    const auto alice = platform::lookupAccountName("alice");
    ASSERT_TRUE(alice);
    // The caller holds a supplementary group.
    const auto run = ts::runProgramWithInput("/usr/bin/setpriv",
                                             {"--groups", "4242", "--", (ts::buildDir() / "tools" / "nexory-machine").string(),
                                              "desktop", "alice", "-G"},
                                             "", std::chrono::seconds(30));
    EXPECT_EQ(run.output, std::to_string(*platform::posixUidOf(*alice)) + "\n");
}

// A machine root below a folder other accounts may not cross: the services
// could never reach their programs, and the tool says which folder stops them.
TEST(MachineRootTest, AFolderTheAccountsCannotCrossIsNamed) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "needs root: without real uids every account crosses every folder";
    const ts::TempFolder closed;  // made private, mode 0700
    fs::permissions(closed.path(), fs::perms(0700));
    const fs::path root = closed.path() / "machine";
    platform::ChildOptions options;
    options.program = (ts::buildDir() / "tools" / "nexory-machine").string();
    options.arguments = {"install-agent", (ts::buildDir() / "TorvaNexoryAgent").string()};
    options.environment = {{"NEXORY_MACHINE_ROOT", root.string()}, {"NEXORY_ACCOUNT", "LocalSystem"}};
    options.timeout = std::chrono::seconds(60);
    const auto outcome = platform::runChild(options);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.output.find("cannot cross " + closed.path().string() + " (mode 0700)"), std::string::npos)
        << outcome.output;
    EXPECT_EQ(outcome.output.find("Windows error"), std::string::npos) << outcome.output;
}

}  // namespace
