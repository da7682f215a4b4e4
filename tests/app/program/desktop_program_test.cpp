// The desktop application as its user meets it, on a private X server: the
// real program placed as the setup places it, started as the interactive
// user "alice" on a stand-in machine whose agent runs, and driven through
// xdotool and the stand-in's notification area.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/processes/process.h"
#include "platform/registry/registry.h"
#include "platform/security/accounts.h"
#include "platform/shell/notification_area.h"
#include "support/install_folders.h"
#include "support/temp_machine.h"
#include "support/virtual_display.h"
#include "tests/app/look/x_display.h"
#include "tests/app/program/program_window_rig.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace std::chrono_literals;

using program_tests::windowName;

// One xdotool command against the display; its standard output.
std::optional<std::string> xdotool(const look_tests::XDisplay& x, const std::string& arguments) {
    auto out = program_tests::xdotoolOutput(x.name(), arguments);
    return out.ok ? std::optional<std::string>(std::move(out.text)) : std::nullopt;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 10s) {
    return program_tests::eventually(condition, within);
}

class DesktopProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x = new look_tests::XDisplay(); }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }

    void SetUp() override {
        if (!x->ok() || !look_tests::onPath("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
        // The machine's accounts must reach into the root.
        ::chmod(machine.root().c_str(), 0755);
        const fs::path build = ts::buildDir();
        ASSERT_EQ(tool({"trust-root", "maker-root", (build / "test-pki" / "maker-root.cert.pem").string()}), 0);
        ASSERT_EQ(tool({"install-agent", (build / "TorvaNexoryAgent").string()}), 0);
        ASSERT_EQ(tool({"install-desktop", (build / "TorvaNexory").string(), "alice"}), 0);
        const auto alice = platform::lookupAccountName("alice");
        ASSERT_TRUE(alice);
        sid = alice->sid;
    }

    void TearDown() override {
        if (app > 0) {
            ::kill(app, SIGKILL);
            ::waitpid(app, nullptr, 0);
        }
        if (x->ok()) tool({"shutdown"});
    }

    // The set-up tool as the machine's administrator; its exit code.
    int tool(const std::vector<std::string>& arguments) { return program_tests::machineTool(x->name(), arguments); }

    // Starts the application as alice and leaves it running.
    void startApplication() { app = program_tests::startDesktop(x->name()); }

    bool applicationRuns() {
        if (app <= 0) return false;
        int status = 0;
        if (::waitpid(app, &status, WNOHANG) == 0) return true;
        exitStatus = status;
        app = -1;
        return false;
    }

    // The visible windows named as the program's main window.
    std::vector<std::string> visibleWindows() {
        const auto out = xdotool(*x, "search --onlyvisible --name '^" + windowName + "$'");
        std::vector<std::string> ids;
        std::istringstream lines(out.value_or(""));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ids.push_back(id);
        return ids;
    }

    // x, y, width, height of a window.
    std::vector<int> geometry(const std::string& window) {
        return program_tests::parseGeometry(xdotool(*x, "getwindowgeometry --shell " + window).value_or(""));
    }

    std::optional<std::string> runValue() {
        auto key = platform::reg::openKey(platform::reg::Root::users,
                                          sid + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                          platform::reg::keyQueryValue);
        if (!key) return std::nullopt;
        auto value = platform::reg::getString(*key, "Harbelle Nexory", 4096);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }

    void screenshot(const std::string& name) {
        const fs::path folder = ts::buildDir() / "test-screens";
        fs::create_directories(folder);
        if (!look_tests::onPath("xwd")) return;
        EXPECT_TRUE(ts::screenToPng(x->name(), folder / name));
    }

    static look_tests::XDisplay* x;
    ts::TempMachine machine;
    std::string sid;
    pid_t app = -1;
    int exitStatus = -1;
};

look_tests::XDisplay* DesktopProgramTest::x = nullptr;

TEST_F(DesktopProgramTest, OneWindowHiddenToTheTrayUntilQuit) {
    startApplication();
    // The list is read once: a window can vanish between two reads.
    std::string window;
    ASSERT_TRUE(eventually([&] {
        const auto shown = visibleWindows();
        if (shown.size() == 1) window = shown.front();
        return shown.size() == 1;
    })) << "the main window appears";

    // Installed by the setup, the program registers itself to start at login,
    // and the agent takes it for the desktop application.
    const std::string program = ts::installFolder + "\\" + torva::nexory::names::applicationProgram;
    EXPECT_TRUE(eventually([&] { return runValue() == "\"" + program + "\" --login"; }));
    EXPECT_TRUE(eventually([&] {
        const auto log = ts::readHostFile(machine.host(
            "C:\\Windows\\ServiceProfiles\\" + std::string(torva::nexory::names::agentService) +
            "\\AppData\\Local\\TORVA\\Nexory\\Logs\\agent.log"));
        return log.find("accountStatus role=nexory") != std::string::npos;
    }));
    std::this_thread::sleep_for(300ms);  // the answer on screen
    screenshot("program-window.png");
    std::string tip;
    ASSERT_TRUE(eventually([&] {
        const auto icons = platform::notificationIcons(sid);
        if (icons.size() == 1) tip = icons.front().tip;
        return icons.size() == 1;
    }));
    EXPECT_EQ(tip, "Harbelle Nexory");

    // A second start hands its command line over and ends.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(tool({"desktop", "alice"}), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(visibleWindows().size(), 1u);

    // Ctrl+W closes the window into the notification area; the program runs on.
    const auto g = geometry(window);
    // The second start has just brought the window forward: the key waits
    // until the window holds the keyboard.
    ASSERT_TRUE(xdotool(*x, "windowfocus --sync " + window));
    ASSERT_TRUE(xdotool(*x, "mousemove " + std::to_string(g[0] + g[2] / 2) + " " + std::to_string(g[1] + g[3] / 2) +
                           " key ctrl+w"));
    ASSERT_TRUE(eventually([&] { return visibleWindows().empty(); })) << "closing hides the window";
    EXPECT_TRUE(applicationRuns());
    // Signed out, the window is the sign-in console's card, placed afresh at
    // each opening: only the shell's place is kept in window.txt.
    EXPECT_FALSE(fs::exists(machine.host("C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\window.txt")));

    // A second start brings the running program forward; so does a click on its icon.
    EXPECT_EQ(tool({"desktop", "alice"}), 0);
    ASSERT_TRUE(eventually([&] { return visibleWindows().size() == 1; })) << "the window comes back";
    // A window just brought forward may take the keyboard a moment after it
    // shows: the key is pressed again until the window goes, a few times.
    bool hidden = false;
    for (int attempt = 0; attempt < 4 && !hidden; ++attempt) {
        const auto shown = visibleWindows();
        if (shown.empty()) break;
        ASSERT_TRUE(xdotool(*x, "windowfocus --sync " + shown.front() + " key ctrl+w"));
        hidden = eventually([&] { return visibleWindows().empty(); }, 2500ms);
    }
    ASSERT_TRUE(hidden || visibleWindows().empty());
    EXPECT_EQ(tool({"tray", "alice", "open"}), 0);
    ASSERT_TRUE(eventually([&] { return visibleWindows().size() == 1; }));

    // Quit from the icon's menu: the last item of the menu under the mouse.
    ASSERT_TRUE(xdotool(*x, "mousemove 120 120"));
    const auto windowsBefore = xdotool(*x, "search --onlyvisible --name ''").value_or("");
    EXPECT_EQ(tool({"tray", "alice", "menu"}), 0);
    std::string menu;
    // The menu, not the one-pixel window the tray brings to the front before it.
    ASSERT_TRUE(eventually([&] {
        std::istringstream now(xdotool(*x, "search --onlyvisible --name ''").value_or(""));
        for (std::string id; std::getline(now, id);)
            if (!id.empty() && windowsBefore.find(id) == std::string::npos && geometry(id)[3] > 20) menu = id;
        return !menu.empty();
    })) << "the menu opens";
    screenshot("program-tray-menu.png");
    const auto m = geometry(menu);
    const std::string quitPoint = "mousemove " + std::to_string(m[0] + m[2] / 2) + " " + std::to_string(m[1] + m[3] - 10);
    ASSERT_TRUE(xdotool(*x, quitPoint + " click 1"));
    auto quitAt = std::chrono::steady_clock::now();
    // A menu takes no click in its first moments; on a busy machine those
    // may last past the click: press again while the menu still shows.
    const auto menuShows = [&] {
        return xdotool(*x, "search --onlyvisible --name ''").value_or("").find(menu) != std::string::npos;
    };
    if (!eventually([&] { return !applicationRuns(); }, 3s) && menuShows()) {
        ASSERT_TRUE(xdotool(*x, quitPoint + " click 1"));
        quitAt = std::chrono::steady_clock::now();
    }
    ASSERT_TRUE(eventually([&] { return !applicationRuns(); }, 12s)) << "Quit ends the program";
    EXPECT_LT(std::chrono::steady_clock::now() - quitAt, 10s) << "within the shutdown waits";
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0);
    EXPECT_TRUE(platform::notificationIcons(sid).empty()) << "the icon goes with the program";
}

}  // namespace
