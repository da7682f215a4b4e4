// The real program on its own X server, killed: the shared-memory segments
// of its windows' back buffers (the card's, the one made ahead for the
// shell's window, the shell's) go with it. The framework removes one only
// when its picture is destroyed, which a killed program never does.
#include <signal.h>
#include <sys/shm.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/program/program_window_rig.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Segment {
    int id = -1;
    unsigned mode = 0;
};

// The System V segments a process created, as the kernel lists them.
std::vector<Segment> segmentsMadeBy(pid_t pid) {
    std::vector<Segment> found;
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream row(line);
        long long key = 0, size = 0;
        int id = -1, creator = -1;
        unsigned mode = 0;
        if (row >> key >> id >> std::oct >> mode >> std::dec >> size >> creator && creator == pid)
            found.push_back({id, mode});
    }
    return found;
}

// The desktop program the machine started (its own process under the
// stand-in's user), found by its installed file.
pid_t desktopProgram(const fs::path& image) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::read_symlink(entry.path() / "exe", error) == image) return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

// Every thread of the process stopped (a group stop reached them all).
bool stopped(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + 2s;
    const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
    while (std::chrono::steady_clock::now() < until) {
        bool all = true;
        std::error_code error;
        for (const auto& task : fs::directory_iterator(tasks, error)) {
            std::ifstream stat(task.path() / "stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
            if (state != 't' && state != 'T') all = false;
        }
        if (all && !error) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

class BackBufferSegmentsWindowTest : public program_tests::ProgramWindowTest {
protected:
    BackBufferSegmentsWindowTest() : ProgramWindowTest({.within = 15s, .screenPrefix = "back-buffer-segments-"}) {}

    void startStore() override {
        store.emplace();
        store->addAccount(account);
    }
};

TEST_F(BackBufferSegmentsWindowTest, AKilledProgramLeavesNoSegmentBehind) {
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());
    ASSERT_TRUE(settled());
    const fs::path image = machine.host("C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe");
    const pid_t program = desktopProgram(image);
    ASSERT_GT(program, 0) << "the desktop program runs from " << image;
    // A paint that makes a new buffer (the framework lets an idle one go
    // after 3 s) marks it at the end of its turn: a look while the program
    // runs may fall between the two. The program is looked at stopped, and
    // killed as it was seen; one still making a buffer goes on a moment.
    std::vector<Segment> held;
    const bool seenStopped = eventually([&] {
        if (::kill(program, SIGSTOP) != 0 || !stopped(program)) return false;
        held = segmentsMadeBy(program);
        const bool allMarked = std::all_of(held.begin(), held.end(),
                                           [](const Segment& segment) { return (segment.mode & SHM_DEST) != 0; });
        if (!held.empty() && allMarked) return true;
        ::kill(program, SIGCONT);
        return false;
    });
    ASSERT_FALSE(held.empty()) << "the program's windows draw through shared memory";
    EXPECT_TRUE(seenStopped) << "a segment stays unmarked between the program's turns";
    for (const auto& segment : held) {
        EXPECT_NE(segment.mode & SHM_DEST, 0u) << "segment " << segment.id << " not marked for removal";
        EXPECT_EQ(segment.mode & 0077u, 0u) << "segment " << segment.id << " open to other users, mode " << std::oct
                                            << (segment.mode & 0777u);
    }

    ASSERT_EQ(::kill(program, SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return segmentsMadeBy(program).empty(); }, 10s))
        << segmentsMadeBy(program).size() << " segments left after the program was killed";
    // What remains of a segment left behind unmarked: nothing more goes.
    for (const auto& segment : segmentsMadeBy(program)) ::shmctl(segment.id, IPC_RMID, nullptr);
}

}  // namespace
