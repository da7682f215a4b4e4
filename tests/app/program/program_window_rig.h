#pragma once
// The real program on a private X server of its own: a stand-in machine with
// the agent and the desktop application installed for "alice", the store
// double, and the mouse and keyboard of xdotool on the program's main window.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/virtual_display.h"

namespace program_tests {

using namespace std::chrono_literals;

inline const std::string windowName = "Harbelle Nexory";

// True once the condition holds, false when `within` passes first.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within,
                std::chrono::milliseconds step = 50ms);

// nexory-machine as the machine's administrator on the display; its exit code.
int machineTool(const std::string& display, const std::vector<std::string>& arguments);
// Starts the desktop application as alice on the display and leaves it running.
pid_t startDesktop(const std::string& display);

// One xdotool command against the display: its standard output, and whether
// it succeeded.
struct XdotoolOutput {
    bool ok = false;
    std::string text;
};
XdotoolOutput xdotoolOutput(const std::string& display, const std::string& arguments);
// x, y, width, height from `getwindowgeometry --shell`; zeros where missing.
std::vector<int> parseGeometry(const std::string& shellText);

// A pixel of the screen as X shows it.
struct Pixel {
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct RigOptions {
    int width = 1920;
    int height = 1080;
    bool needsXdotool = true;
    // The wait of eventually() when a step names none, and its polling.
    std::chrono::milliseconds within = 20s;
    std::chrono::milliseconds step = 50ms;
    // Screenshots go to build/test-screens/<prefix><name>.png.
    std::string screenPrefix;
};

class ProgramWindowTest : public ::testing::Test {
protected:
    explicit ProgramWindowTest(RigOptions options = {});

    void SetUp() override;
    void TearDown() override;

    // The store double before anything is installed.
    virtual void startStore() { store.emplace(); }
    // Services installed between the agent and the desktop application.
    virtual void installServices() {}

    bool eventually(const std::function<bool()>& condition) { return eventually(condition, options_.within); }
    bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within) {
        return program_tests::eventually(condition, within, options_.step);
    }

    int tool(const std::vector<std::string>& arguments) { return machineTool(display.name(), arguments); }
    void startApplication() { app = startDesktop(display.name()); }

    std::string out(const std::string& arguments) { return xdotoolOutput(display.name(), arguments).text; }
    // The newest visible main window; empty when none shows.
    std::string mainWindow();
    // x, y, width, height of the main window; zeros when none shows.
    std::vector<int> geometry();

    // Points given in the main window's pixels.
    void click(int x, int y);
    void doubleClick(int x, int y);
    // Keys go to the main window once it holds the keyboard (the window is
    // made anew when the face changes between the console and the shell).
    void type(const std::string& text);
    void key(const std::string& name);

    // The screen unchanged for `quiet`: a step that moves its rows or
    // prepares a picture has come to its end.
    bool settled(std::chrono::milliseconds within = 20s, std::chrono::milliseconds quiet = 1s);

    // The pixel at a point of the main window; none when it can't be read.
    std::optional<Pixel> pixel(int x, int y);
    // True once the point shows the accent's yellow (a primary button of the
    // dark theme): a screen that rests may still wait for a slow step, its
    // button does not show before the step ends.
    bool accentShows(int x, int y, std::chrono::milliseconds within);

    // The screen as it is now; made into PNG beside the test's own steps.
    void screenshot(const std::string& name);
    std::filesystem::path screenFolder();
    void convertLater(const std::filesystem::path& dump, const std::string& name);

    std::string hostText(const std::string& winPath);

    // The wide console's window: 900 × 660 card at (32, 20).
    bool consoleShown();
    // The shell's window is the first opening size, 1120 × 720 and its frame.
    bool shellShown();

    // The first start: English, dark, then a password sign-in of `account`
    // into the shell.
    void signInAtFirstStart();

    const RigOptions options_;
    const testing_support::StoreAccount account{};  // ada@example.test, "correct horse"
    testing_support::TempMachine machine;
    testing_support::VirtualDisplay display;
    std::optional<testing_support::StoreDouble> store;
    pid_t app = -1;
    std::vector<std::thread> conversions;
};

}  // namespace program_tests
