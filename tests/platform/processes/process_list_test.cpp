#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "tests/platform/processes/process_probe.h"
#include "tests/support/as_account.h"

namespace fs = std::filesystem;
using testing_support::MachineTest;

namespace {

platform::FileTime fileTimeNowForTest() {
    const auto since1970 = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return 116444736000000000ull + static_cast<platform::FileTime>(since1970.count() / 100);
}

constexpr platform::FileTime oneSecond = 10000000ull;

std::optional<platform::ProcessEntry> findInList(platform::ProcessId pid) {
    const auto list = platform::processList();
    const auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.pid == pid; });
    if (it == list.end()) return std::nullopt;
    return *it;
}

// The probe sleeping, started with exactly these environment entries.
pid_t sleeperWith(const std::vector<std::string>& environment) {
    const std::string program = testing_support::processProbe().string();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("sleep"),
                               const_cast<char*>("20000"), nullptr};
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return pid;
}

// The same, running as host uid `uid` (as root only).
pid_t sleeperAsUid(uid_t uid, const std::vector<std::string>& environment) {
    const std::string program = testing_support::processProbe().string();
    std::vector<char*> envp;
    for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(127);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("sleep"), const_cast<char*>("20000"), nullptr};
    ::execve(program.c_str(), argv, envp.data());
    ::_exit(127);
}

void endSleeper(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

class ProcessList : public MachineTest {};

TEST_F(ProcessList, HoldsThisProcess) {
    const auto self = findInList(platform::ownProcessId());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->parent, static_cast<platform::ProcessId>(::getppid()));
    EXPECT_EQ(self->exeName, fs::read_symlink("/proc/self/exe").filename().string());
    EXPECT_EQ(self->imagePath, fs::read_symlink("/proc/self/exe").string());
    const auto now = fileTimeNowForTest();
    EXPECT_LE(self->creationTime, now + 2 * oneSecond);
    EXPECT_GT(self->creationTime, now - 3600 * oneSecond);

    // The same process read alone matches, and reads the same time again.
    const auto alone = platform::processById(platform::ownProcessId());
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->creationTime, self->creationTime);
    EXPECT_EQ(alone->parent, self->parent);
    EXPECT_TRUE(platform::processAlive(platform::ownProcessId()));
    // The snapshot of creation times alone gives the very same time.
    const auto times = platform::processCreationTimes();
    ASSERT_TRUE(times.count(platform::ownProcessId()));
    EXPECT_EQ(times.at(platform::ownProcessId()), self->creationTime);
}

TEST_F(ProcessList, FindsAChildInsideTheMachineThenLosesIt) {
    const std::string program = "C:\\Program Files\\Harbelle\\Nexory\\TorvaNexoryAgent.exe";
    testing_support::installProbe(machine, program);

    std::optional<platform::ProcessEntry> seen;
    std::optional<platform::ProcessEntry> seenAlone;
    bool aliveWhileRunning = false;
    platform::FileTime startedAround = 0;
    platform::ChildOptions options;
    options.program = program;
    options.arguments = {"sleep", "20000"};
    options.timeout = std::chrono::seconds(20);
    options.pollPeriod = std::chrono::milliseconds(10);
    options.cancelled = [&] {
        if (startedAround == 0) startedAround = fileTimeNowForTest();
        for (const auto& e : platform::processList())
            if (e.parent == platform::ownProcessId() && e.exeName == "TorvaNexoryAgent.exe") seen = e;
        if (!seen) return false;
        seenAlone = platform::processById(seen->pid);
        aliveWhileRunning = platform::processAlive(seen->pid);
        return true;
    };
    const auto outcome = platform::runChild(options);
    ASSERT_TRUE(outcome.started);
    EXPECT_TRUE(outcome.cancelled);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->pid, outcome.pid);
    // A name longer than the kernel's 15-character short name stays whole.
    EXPECT_EQ(seen->imagePath, program);
    const auto gap = seen->creationTime > startedAround ? seen->creationTime - startedAround
                                                         : startedAround - seen->creationTime;
    EXPECT_LT(gap, 3 * oneSecond);
    ASSERT_TRUE(seenAlone);
    EXPECT_EQ(seenAlone->creationTime, seen->creationTime);
    EXPECT_EQ(seenAlone->imagePath, program);
    EXPECT_TRUE(aliveWhileRunning);

    EXPECT_FALSE(platform::processAlive(outcome.pid));
    EXPECT_FALSE(platform::processById(outcome.pid));
    EXPECT_FALSE(findInList(outcome.pid));
    EXPECT_FALSE(platform::processCreationTimes().count(outcome.pid));
}

TEST_F(ProcessList, AZombieIsNotAlive) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Wait until it has ended, leaving it unreaped.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    const auto pid = static_cast<platform::ProcessId>(child);
    EXPECT_FALSE(platform::processAlive(pid));
    EXPECT_FALSE(platform::processById(pid));
    EXPECT_FALSE(findInList(pid));
    EXPECT_FALSE(platform::processCreationTimes().count(pid));
    ::waitpid(child, nullptr, 0);
}

TEST_F(ProcessList, NoProcessForIdZeroOrASecondaryThread) {
    EXPECT_FALSE(platform::processById(0));
    EXPECT_FALSE(platform::processAlive(0));

    std::atomic<long> threadId{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        threadId = ::syscall(SYS_gettid);
        while (!done) std::this_thread::yield();
    });
    while (threadId == 0) std::this_thread::yield();
    EXPECT_FALSE(platform::processById(static_cast<platform::ProcessId>(threadId.load())));
    EXPECT_FALSE(findInList(static_cast<platform::ProcessId>(threadId.load())));
    done = true;
    worker.join();
}

TEST_F(ProcessList, AProcessStartedInAnotherMachineOfTheHostIsNoneOfThisOne) {
    const testing_support::TempFolder otherRoot;
    const pid_t other = sleeperWith({"NEXORY_MACHINE_ROOT=" + otherRoot.path().string()});
    const pid_t ours = sleeperWith({"NEXORY_MACHINE_ROOT=" + machine.root().string()});
    // Our root spelt otherwise is still ours.
    const pid_t oursSpeltOtherwise = sleeperWith({"NEXORY_MACHINE_ROOT=" + (machine.root() / "machine" / "..").string()});
    const pid_t noMachine = sleeperWith({"HOME=/"});
    ASSERT_GT(other, 0);
    ASSERT_GT(ours, 0);
    ASSERT_GT(oursSpeltOtherwise, 0);
    ASSERT_GT(noMachine, 0);

    EXPECT_FALSE(findInList(static_cast<platform::ProcessId>(other)));
    EXPECT_FALSE(platform::processById(static_cast<platform::ProcessId>(other)));
    EXPECT_TRUE(findInList(static_cast<platform::ProcessId>(ours)));
    EXPECT_TRUE(platform::processById(static_cast<platform::ProcessId>(ours)));
    EXPECT_TRUE(findInList(static_cast<platform::ProcessId>(oursSpeltOtherwise)));
    // A host program started in no machine is listed, as before.
    EXPECT_TRUE(findInList(static_cast<platform::ProcessId>(noMachine)));
    EXPECT_TRUE(platform::processById(static_cast<platform::ProcessId>(noMachine)));

    for (const pid_t pid : {other, ours, oursSpeltOtherwise, noMachine}) endSleeper(pid);
}

// Seen by an account that may not read other uids' environments: another
// machine's process, whose root cannot be read, is still none of ours unless
// it runs as one of our accounts.
TEST_F(ProcessList, AHiddenProcessIsThisComputersOnlyWhenItRunsAsOneOfItsAccounts) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "needs root to run processes as other uids";
    const auto alice = platform::addInteractiveUser("alice");
    const auto bob = platform::addInteractiveUser("bob");
    ASSERT_TRUE(alice && bob);
    const uid_t bobUid = *platform::posixUidOf(*bob);
    // Past every uid this machine has handed out: another machine's account.
    uid_t strangerUid = 0;
    for (const auto& account : platform::accountList())
        if (account.uid) strangerUid = std::max<uid_t>(strangerUid, *account.uid);
    strangerUid += 50;

    // Her processes must reach into the machine, as on a machine scripts/run makes.
    ASSERT_EQ(::chmod(machine.root().c_str(), 0755), 0);
    const testing_support::TempFolder otherRoot;
    const pid_t stranger = sleeperAsUid(strangerUid, {"NEXORY_MACHINE_ROOT=" + otherRoot.path().string()});
    const pid_t bobs = sleeperAsUid(bobUid, {"NEXORY_MACHINE_ROOT=" + machine.root().string()});
    ASSERT_GT(stranger, 0);
    ASSERT_GT(bobs, 0);
    // Both have started the probe (as root we may read their images).
    const auto started = [](pid_t pid) {
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            const auto image = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
            if (!ec && image == testing_support::processProbe()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    };
    ASSERT_TRUE(started(stranger));
    ASSERT_TRUE(started(bobs));

    const platform::WinCode seen = testing_support::asAccount("alice", [stranger, bobs] {
        // Both in one snapshot, which asks about each uid once.
        const auto list = platform::processList();
        const auto listed = [&list](pid_t pid) {
            return std::any_of(list.begin(), list.end(), [pid](const auto& e) { return e.pid == static_cast<platform::ProcessId>(pid); });
        };
        if (platform::processById(static_cast<platform::ProcessId>(stranger))) return platform::WinCode{1001};
        if (listed(stranger)) return platform::WinCode{1002};
        if (!platform::processById(static_cast<platform::ProcessId>(bobs))) return platform::WinCode{1003};
        if (!listed(bobs)) return platform::WinCode{1004};
        return platform::winerr::success;
    });
    EXPECT_EQ(seen, platform::winerr::success);
    for (const pid_t pid : {stranger, bobs}) endSleeper(pid);
}

namespace {

// A kernel thread's name and start ticks from its stat (a worker's name tells
// its current work, so it changes); empty when it is not one or is gone.
std::string kernelThreadSeen(const fs::path& folder) {
    std::ifstream in(folder / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> field{std::istream_iterator<std::string>(fields), {}};
    // Fields from the state on: flags is the 7th, the start time the 20th.
    if (field.size() < 20 || (std::stoul(field[6]) & 0x00200000ul) == 0) return {};
    const auto open = text.find('(');
    return text.substr(open, close - open) + field[19];
}

// The host's kernel threads now (PF_KTHREAD in the stat flags), read apart
// from the layer.
std::map<platform::ProcessId, std::string> kernelThreadsNow() {
    std::map<platform::ProcessId, std::string> threads;
    for (const auto& folder : fs::directory_iterator("/proc")) {
        const std::string name = folder.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (auto seen = kernelThreadSeen(folder.path()); !seen.empty())
            threads[static_cast<platform::ProcessId>(std::stoul(name))] = std::move(seen);
    }
    return threads;
}

// Each kernel thread that lived through a snapshot is in it exactly as
// processById, which reads every process alike, names it; 0 when all are.
platform::WinCode kernelThreadsListedAsAlone() {
    const auto before = kernelThreadsNow();
    const auto list = platform::processList();
    const auto after = kernelThreadsNow();
    int compared = 0;
    for (const auto& [pid, seen] : before) {
        const auto still = after.find(pid);
        if (still == after.end() || still->second != seen) continue;
        // A busy worker is renamed between reads; compare only one that kept
        // its name through the read alone as well.
        const fs::path folder = "/proc/" + std::to_string(pid);
        if (kernelThreadSeen(folder) != seen) continue;
        const auto alone = platform::processById(pid);
        if (kernelThreadSeen(folder) != seen) continue;
        const auto listed = std::find_if(list.begin(), list.end(), [pid](const auto& e) { return e.pid == pid; });
        if (alone.has_value() != (listed != list.end())) return 1001;
        if (alone && (alone->exeName != listed->exeName || alone->imagePath != listed->imagePath ||
                      alone->parent != listed->parent || alone->creationTime != listed->creationTime))
            return 1002;
        ++compared;
    }
    return compared > 0 ? platform::winerr::success : platform::WinCode{1003};
}

// A worker's name may change and change back around the reads: a fault of
// the snapshot shows in every try.
platform::WinCode kernelThreadsListedAsAloneInOneOfThreeTries() {
    platform::WinCode last = 0;
    for (int attempt = 0; attempt < 3; ++attempt)
        if ((last = kernelThreadsListedAsAlone()) == platform::winerr::success) break;
    return last;
}

}  // namespace

// The same, as host uid `uid` in a child (as root only): 0 when all are,
// 1, 2, 3 for the failures above, 127 when the child could not switch.
int kernelThreadsListedAsAloneByUid(uid_t uid) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(127);
        const platform::WinCode code = kernelThreadsListedAsAloneInOneOfThreeTries();
        ::_exit(code == platform::winerr::success ? 0 : static_cast<int>(code - 1000));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A snapshot knows kernel threads from their stat alone; it must list them
// as a full read of each would, whether or not the reader may look into them
// and whether or not their uid plays an account of the machine.
TEST_F(ProcessList, KernelThreadsAreListedAsEachReadAloneWouldBe) {
    if (kernelThreadsNow().empty()) GTEST_SKIP() << "the host shows no kernel threads here";
    if (platform::accountsUseRealUids()) {
        // A machine still without an accounts table: to another uid, they are nobody's.
        ASSERT_EQ(::chmod(machine.root().c_str(), 0755), 0);
        EXPECT_EQ(kernelThreadsListedAsAloneByUid(65534), 0);
    }
    EXPECT_EQ(kernelThreadsListedAsAloneInOneOfThreeTries(), platform::winerr::success);
    if (!platform::accountsUseRealUids()) return;
    // With the table, the kernel's uid plays LocalSystem.
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    EXPECT_EQ(testing_support::asAccount("alice", kernelThreadsListedAsAloneInOneOfThreeTries), platform::winerr::success);
}
