// The hand-over to the updater: files dropped into "pending" under a
// temporary name, and the real updater service run by the service manager of
// a stand-in machine, as the interactive user starts it, with its answer read
// from "last-result.txt".
#include <signal.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/program_log.h"
#include "app/update/hand_over.h"
#include "common/names/names.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "platform/services/service_manager.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "support/update_packages.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;
using namespace std::chrono_literals;

const std::string installFolder = "C:\\Program Files\\TORVA\\Nexory";
const std::string pending = installFolder + "\\Updates\\pending";

// Returns a view, not a copy, so the string has to outlive it. That is why the tests keep
// signature, archive and version in named locals while a HandOverFile set points at them; a
// literal passed straight to a call lives until that call returns.
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Reads the program log without the first 20 characters of each line, so that tests can compare
// the message alone. A log that cannot be read gives an empty list, and a last line without a line
// break still counts.
std::vector<std::string> logLines() {
    std::vector<std::string> lines;
    const auto text = platform::readTextFile(programLogFile(), 1 << 20);
    if (!text) return lines;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        // A line of 25 characters yields its last 5. One of 20 or fewer is left out altogether
        // rather than added as an empty string, so back() is the last line that has a message.
        if (end - start > 20) lines.push_back(text->substr(start + 20, end - start - 20));
        start = end + 1;
    }
    return lines;
}

// The account is a member, so it is in force before SetUp runs and ends before the machine of the
// base class goes away. The pending folder is therefore made, and each drop done, as alice.
class DropPending : public ts::MachineTest {
protected:
    void SetUp() override { ASSERT_EQ(platform::createFolders(pending), 0u); }
    ts::ScopedAccount alice{"alice"};
};

TEST_F(DropPending, AFileArrivesWholeUnderItsNameAndNothingElseStays) {
    const std::string path = platform::joinPath(pending, "update.sig");
    // An older file under the final name makes the drop a replacement, so the test covers more
    // than the first arrival.
    ASSERT_EQ(platform::writeFileReplacing(path, "older"), 0u);
    ASSERT_TRUE(updates::dropPending("update", path, bytes("signature text")));
    EXPECT_EQ(*platform::readTextFile(path, 100), "signature text");
    const auto names = platform::listFolder(pending);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->size(), 1u) << "no temporary file is left";
}

TEST_F(DropPending, AReadOnlyFileInTheWayIsNotDroppedOver) {
    const std::string path = platform::joinPath(pending, "update.zip");
    ASSERT_EQ(platform::writeFileReplacing(path, "someone else's"), 0u);
    // The read-only mark is what makes the replacement fail. The drop has to return false, leave
    // the old content, log the error and clean up its temporary file, which the count of one entry
    // at the end shows.
    ASSERT_EQ(platform::setReadOnly(path, true), 0u);
    EXPECT_FALSE(updates::dropPending("update", path, bytes("archive")));
    EXPECT_EQ(*platform::readTextFile(path, 100), "someone else's");
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("update: not dropped, errno ")) << lines.back();
    EXPECT_EQ(platform::listFolder(pending)->size(), 1u);
}

TEST_F(DropPending, ASetArrivesAsTheFolderOfAnAttemptOfItsOwnOrUnderTheFixedNames) {
    const std::string signature = "signature", archive = "archive";
    const updates::HandOverFile set[] = {{"sig", bytes(signature)}, {"zip", bytes(archive)}};
    // Without the fixed-names argument the set goes into a folder of its own below pending, and
    // the returned name is that folder's. Each file inside is the base name plus the extension
    // given in the set, such as agent.zip.
    const std::string first = updates::dropHandOver("agent", pending, "agent", set);
    const std::string second = updates::dropHandOver("agent", pending, "agent", set);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second) << "each set draws its attempt";
    EXPECT_EQ(platform::entryKind(pending + "\\" + first), platform::EntryKind::folder);
    EXPECT_EQ(*platform::readTextFile(pending + "\\" + first + "\\agent.zip", 100), "archive");
    EXPECT_EQ(*platform::readTextFile(pending + "\\" + second + "\\agent.sig", 100), "signature");
    EXPECT_EQ(platform::listFolder(pending + "\\" + first)->size(), 2u) << "no temporary file is left in the set";
    // With the last argument true the files land directly in pending as agent.sig and agent.zip,
    // and the returned name is the plain base name.
    EXPECT_EQ(updates::dropHandOver("agent", pending, "agent", set, true), "agent");
    EXPECT_EQ(*platform::readTextFile(pending + "\\agent.zip", 100), "archive");
    // Four entries: the two set folders from the first calls, then agent.sig and agent.zip from
    // the third.
    EXPECT_EQ(platform::listFolder(pending)->size(), 4u) << "no temporary folder or file is left";
}

// Bob's file under a fixed name that an older updater takes stops her set,
// and is said to be another account's; her set folder goes through.
TEST_F(DropPending, AnotherAccountsFileUnderAFixedNameIsSaidToBeOne) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    ASSERT_TRUE(platform::addInteractiveUser("bob"));
    // Opens each folder from pending up to and including the machine's root, since an account with
    // its own uid needs search permission on the whole way down.
    for (auto folder = machine.host(pending); folder != machine.root().parent_path(); folder = folder.parent_path())
        std::filesystem::permissions(folder, std::filesystem::perms(0755));
    // Has to follow the loop, which gives pending 0755 as well. With 01777 every account can
    // create files here, while the sticky bit keeps one account from renaming over or deleting
    // another's file.
    std::filesystem::permissions(machine.host(pending), std::filesystem::perms(01777));
    ASSERT_EQ(ts::asAccount("bob", [] { return platform::writeFileReplacing(pending + "\\agent.sig", "his"); }),
              platform::winerr::success);
    // asAccount hands back a single code, so the two results are packed into it: 1 for dropped, 2
    // for a name held by another account. A value of 2 thus means held and not dropped, and 1
    // means dropped with nothing held.
    const auto dropAsAlice = [](bool fixedNames) {
        return ts::asAccount("alice", [fixedNames] {
            const std::string signature = "signature", archive = "archive";
            const updates::HandOverFile set[] = {{"sig", bytes(signature)}, {"zip", bytes(archive)}};
            bool held = false;
            const bool dropped = !updates::dropHandOver("agent", pending, "agent", set, fixedNames, &held).empty();
            return static_cast<platform::WinCode>((dropped ? 1 : 0) | (held ? 2 : 0));
        });
    };
    EXPECT_EQ(dropAsAlice(true), 2u) << "not dropped, another account's name";
    EXPECT_EQ(dropAsAlice(false), 1u) << "dropped, nothing held";
}

// A line answers only if the request name is followed by a space and some text. For "updater" the
// first two lines carry no text and are passed over, the agent's line belongs to another request,
// and the fourth wins over the later rejection. "update" must not match "updater" or "updatex",
// although it is a prefix of both.
TEST(AnswerFor, TheFirstLineOfTheRequest) {
    const std::vector<std::string> lines = {"updater", "updater ", "agent installed 1.0.65", "updater installed 1.0.65",
                                            "updater rejected version"};
    EXPECT_EQ(updates::answerFor(lines, "updater"), "installed 1.0.65");
    EXPECT_EQ(updates::answerFor(lines, "agent"), "installed 1.0.65");
    EXPECT_EQ(updates::answerFor(lines, "update"), "");
    EXPECT_EQ(updates::answerFor({"updatex installed"}, "update"), "");
}

// The real updater, registered as the setup registers it.
class UpdaterService : public ts::MachineTest {
protected:
    // The order counts: the machine is set up through the tool as LocalSystem, and alice's account
    // begins only once everything is installed. If a step fails, SetUp returns early and the
    // optional account stays empty, which TearDown copes with.
    void SetUp() override {
        ::chmod(machine.root().c_str(), 0755);
        const auto build = ts::buildDir();
        ASSERT_EQ(tool({"trust-root", "maker-root", (build / "test-pki" / "maker-root.cert.pem").string()}), 0);
        ASSERT_EQ(tool({"install-agent", (build / "TorvaNexoryAgent").string()}), 0);
        ASSERT_EQ(tool({"install-updater", (build / "TorvaNexoryUpdater").string(), (ts::sourceDir() / "updater" / "data").string()}), 0);
        ASSERT_EQ(tool({"install-desktop", (build / "TorvaNexory").string(), "alice"}), 0);
        alice.emplace("alice");
    }
    // Alice's account ends before the machine is shut down, the reverse of SetUp.
    void TearDown() override {
        alice.reset();
        tool({"shutdown"});
    }

    // Runs the machine tool as LocalSystem for at most 60 seconds. A non-zero exit is recorded as
    // a failure here, with the tool's output, so it shows up even in TearDown, where the return
    // value is ignored.
    int tool(const std::vector<std::string>& arguments) {
        platform::ChildOptions options;
        options.program = (ts::buildDir() / "tools" / "nexory-machine").string();
        options.arguments = arguments;
        options.environment = {{"NEXORY_ACCOUNT", "LocalSystem"}};
        options.timeout = 60s;
        const auto outcome = platform::runChild(options);
        if (outcome.exitCode != 0) ADD_FAILURE() << "nexory-machine failed: " << outcome.output;
        return outcome.exitCode;
    }

    static updates::ServicePolling polling() {
        updates::ServicePolling p;
        p.updatesFolder = installFolder + "\\Updates";
        return p;
    }

    // Last write time of the result file, or 0 while there is none. Read it before starting a run:
    // runUpdaterService uses it to tell a new result from one that was already there.
    std::uint64_t stamp() const {
        const auto info = platform::fileInfo(installFolder + "\\Updates\\last-result.txt");
        return info ? info->lastWriteTime : 0;
    }

    std::optional<ts::ScopedAccount> alice;
};

TEST_F(UpdaterService, ARefusedPackageIsAnsweredInItsLine) {
    const auto archive = ts::storedPackage("TorvaNexory.exe", ts::nextPatchVersionBlock());
    const std::uint64_t before = stamp();
    // The signature does not belong to a signer the machine trusts, so the package is complete but
    // has to be refused; the expected answer names the signature as the reason.
    const std::string version = ts::nextPatchVersion + "\n", signature = ts::foreignSignature(archive);
    const updates::HandOverFile set[] = {{"version", bytes(version)}, {"sig", bytes(signature)}, {"zip", archive}};
    const std::string request = updates::dropHandOver("update", pending, "update", set);
    // The request name is "update-" with 7 characters plus a 32-character attempt, 39 in all. It
    // is also the key under which the answer is looked up and logged.
    ASSERT_EQ(request.size(), std::string("update-").size() + 32) << request;
    const auto reply = updates::runUpdaterService(request, before, polling());
    EXPECT_TRUE(reply.finished);
    EXPECT_FALSE(reply.unavailable);
    EXPECT_EQ(reply.answer, "rejected signature");
    const auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with("service: finished, exit ")) << lines.back();
    EXPECT_TRUE(lines.back().ends_with(", " + request + ": rejected signature")) << lines.back();
    EXPECT_EQ(platform::listFolder(pending)->size(), 1u) << "the set taken, the marker left";

    // A run that wrote no new result gives no answer.
    const auto again = updates::runUpdaterService(request, stamp(), polling());
    // This run was given the result file's time as it stood after the first one, so the earlier
    // answer does not count although it bears the same request name.
    EXPECT_TRUE(again.finished);
    EXPECT_EQ(again.answer, "");
    EXPECT_TRUE(logLines().back().ends_with(", " + request + ": no answer")) << logLines().back();
}

// The service's first process is killed (kill -9) as soon as the service
// manager has started it: the run is started once more and answers.
TEST_F(UpdaterService, AKilledRunIsStartedOnceMoreAndAnswers) {
    const auto archive = ts::storedPackage("TorvaNexory.exe", ts::nextPatchVersionBlock());
    const std::uint64_t before = stamp();
    const std::string version = ts::nextPatchVersion + "\n", signature = ts::foreignSignature(archive);
    const updates::HandOverFile set[] = {{"version", bytes(version)}, {"sig", bytes(signature)}, {"zip", archive}};
    const std::string request = updates::dropHandOver("update", pending, "update", set);
    // Written by the killer thread and read by the test's thread, hence atomic. It also ends the
    // loop after one successful kill, so the second run is left alone.
    std::atomic<bool> killed{false};
    std::thread killer([&] {
        // Bounds the loop, so that join() below returns even if the service never gets a process.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!killed && std::chrono::steady_clock::now() < deadline) {
            // Opened afresh on each turn. A failure to open the manager or the service is passed
            // along as a failed result, so the turn ends without a kill and the next one tries
            // again.
            auto manager = platform::openServiceManager(platform::svc::managerConnect);
            auto service = manager ? platform::openService(*manager, names::updaterService, platform::svc::queryStatus)
                                   : platform::Result<platform::ServiceHandle>::failure(manager.error());
            const auto status = service ? platform::queryServiceStatusEx(*service)
                                        : platform::Result<platform::ServiceStatusProcess>::failure(service.error());
            // A process id of 0 means that the service has no process at the moment. It must not
            // reach kill(), where 0 would signal the test's own process group.
            if (status && status->processId != 0 && ::kill(static_cast<pid_t>(status->processId), SIGKILL) == 0)
                killed = true;
            std::this_thread::sleep_for(100us);
        }
    });
    const auto reply = updates::runUpdaterService(request, before, polling());
    // Joined before any assertion, because an ASSERT that returned while the thread was still
    // joinable would end the whole program.
    killer.join();
    ASSERT_TRUE(killed) << "the first run was killed";
    EXPECT_TRUE(reply.finished);
    EXPECT_EQ(reply.answer, "rejected signature");
    std::string log;
    for (const auto& line : logLines()) log += line + "\n";
    EXPECT_NE(log.find("service: the run ended without its own stop, started once more"), std::string::npos) << log;
}

TEST_F(UpdaterService, ADisabledOrMissingServiceIsUnavailable) {
    {
        // The account and the handles last only for this block, so the run after it is started by
        // alice again, not by LocalSystem.
        ts::ScopedAccount system("LocalSystem");
        auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
        ASSERT_TRUE(manager);
        auto service = platform::openService(*manager, names::updaterService, platform::svc::allAccess);
        ASSERT_TRUE(service);
        platform::ServiceConfigChange change;
        change.startType = platform::svc::disabled;
        ASSERT_EQ(platform::changeServiceConfig(*service, change), 0u);
    }
    auto reply = updates::runUpdaterService("update", 0);
    EXPECT_FALSE(reply.finished);
    EXPECT_TRUE(reply.unavailable);
    // 1058 is the Windows error for a disabled service: it could be opened, but not started.
    EXPECT_EQ(logLines().back(), "service: not started, error 1058");

    {
        ts::ScopedAccount system("LocalSystem");
        auto manager = platform::openServiceManager(platform::svc::managerAllAccess);
        auto service = platform::openService(*manager, names::updaterService, platform::svc::allAccess);
        ASSERT_TRUE(service);
        // Windows keeps a deleted service until the last handle to it is closed, one more reason
        // to keep the handles inside the block.
        ASSERT_EQ(platform::deleteService(*service), 0u);
    }
    reply = updates::runUpdaterService("update", 0);
    EXPECT_TRUE(reply.unavailable);
    // 1060 is the Windows error for a service that does not exist. Here the run already ends at
    // opening the service, so the log line differs from that of the disabled one.
    EXPECT_EQ(logLines().back(), "service: not installed or not allowed, error 1060");
}

TEST_F(UpdaterService, AServiceThatDoesNotStopInTimeIsNotFinished) {
    auto quick = polling();
    // With no polls allowed, the wait is over before a stop can be seen. The service did start, so
    // the reply is unfinished but not unavailable, and the logged error is 0.
    quick.polls = 0;
    const auto reply = updates::runUpdaterService("update", 0, quick);
    EXPECT_FALSE(reply.finished);
    EXPECT_FALSE(reply.unavailable);
    EXPECT_EQ(logLines().back(), "service: not finished, error 0");
}

}  // namespace
