// The program's end with a painter job still running. The painters are a
// static built at the first paint ahead; records built after them (the
// shared record of the picture file read ahead, built at a sign-in's
// reading) are destroyed before them at exit. A job still running then
// would use a destroyed record: the program's end must wait for its
// painters before any of that goes.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/look/paint_ahead.h"
#include "app/pages/pictures/picture_file_ahead.h"
#include "tests/app/program/in_program_rig.h"

namespace program_tests {
namespace {

namespace ui = torva::nexory::ui;

std::atomic<bool> jobRunning{false}, exiting{false};

// Built after the painters, as the program's own records are: it tells
// the outside, through the exit code, when it goes under a job still
// running.
struct BuiltAfterThePainters {
    ~BuiltAfterThePainters() {
        if (!jobRunning.load()) return;
        static const char said[] = "a record built after the painters went while a painter job still ran\n";
        (void)::write(STDERR_FILENO, said, sizeof said - 1);
        ::_exit(86);
    }
    int uses = 0;
};

BuiltAfterThePainters& builtAfterThePainters() {
    static BuiltAfterThePainters kept;
    return kept;
}

class ExitOrderProgramTest : public InProgramTest {};

TEST_F(ExitOrderProgramTest, APainterJobRunningAtTheEndEndsBeforeTheRecordsItUsesGo) {
    if (ranInside()) return;
    startProgram();
    signIn();
    // The painters exist (a signed-in home page asks them for its renders);
    // the records after them.
    ui::paintAhead([] {});
    (void)ui::aLoaderServes("C:\\none");
    (void)builtAfterThePainters();
    // Told first at exit, before the statics built so far go.
    std::atexit([] { exiting = true; });
    ui::paintAhead([] {
        jobRunning = true;
        // Still at work once the program ends, whichever way it ends.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ui::paintAheadEnding() && !exiting && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // What a loader let go at its end does: the read-ahead record.
        ui::loaderServes("C:\\none", true);
        ui::loaderServes("C:\\none", false);
        ++builtAfterThePainters().uses;
        jobRunning = false;
    });
    ASSERT_TRUE(pumpUntil([] { return jobRunning.load(); }, 5000));
    // The rig shuts the program down and the process ends with the job
    // under way.
}

}  // namespace
}  // namespace program_tests
