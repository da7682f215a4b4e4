// The notification area's menu of the real program on a private X server:
// a right click on the icon opens the menu every time, while the main
// window is hidden (the program's usual state, started at login) as well as
// once it shows. Screenshots go to build/test-screens/tray-*.png.
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/app/program/program_window_rig.h"

namespace {

using namespace std::chrono_literals;

class TrayMenuProgramTest : public program_tests::ProgramWindowTest {
protected:
    TrayMenuProgramTest() : ProgramWindowTest({.screenPrefix = "tray-"}) {}

    std::set<std::string> visibleWindows() {
        std::set<std::string> ids;
        std::istringstream lines(out("search --onlyvisible --name ''"));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ids.insert(id);
        return ids;
    }

    // A right click on the icon; the window that appears for it, or empty.
    std::string openMenu() {
        const auto before = visibleWindows();
        if (tool({"tray", "alice", "menu"}) != 0) return {};
        std::string menu;
        eventually(
            [&] {
                // The menu, not the one-pixel window the tray brings to the front before it.
                for (const auto& id : visibleWindows())
                    if (before.count(id) == 0 &&
                        program_tests::parseGeometry(out("getwindowgeometry --shell " + id))[3] > 20)
                        menu = id;
                return !menu.empty();
            },
            5s);
        // Still there a moment later: not a menu that closed itself at once.
        std::this_thread::sleep_for(600ms);
        return visibleWindows().count(menu) != 0 ? menu : std::string();
    }

    void closeMenu(const std::string& menu) {
        out("key Escape");
        if (!eventually([&] { return visibleWindows().count(menu) == 0; }, 3s)) {
            out("mousemove 5 5 click 1");
            eventually([&] { return visibleWindows().count(menu) == 0; }, 3s);
        }
    }
};

TEST_F(TrayMenuProgramTest, TheMenuOpensWhileTheWindowIsHiddenAndWhenItShows) {
    // Started at login: the icon only, no window.
    startApplication({"--login"});
    ASSERT_TRUE(eventually([&] { return tool({"tray", "alice", "show"}) == 0 && visibleWindows().size() >= 1; }, 20s));
    std::this_thread::sleep_for(1s);  // the start settles
    ASSERT_TRUE(mainWindow().empty()) << "started hidden";
    out("mousemove 200 200");

    for (int time = 1; time <= 3; ++time) {
        SCOPED_TRACE("hidden, time " + std::to_string(time));
        const auto menu = openMenu();
        ASSERT_FALSE(menu.empty()) << "the menu opens and stays while the window is hidden";
        if (time == 1) screenshot("menu-hidden");
        closeMenu(menu);
    }

    ASSERT_EQ(tool({"tray", "alice", "open"}), 0);
    ASSERT_TRUE(eventually([&] { return !mainWindow().empty(); }));
    std::this_thread::sleep_for(500ms);
    out("mousemove 200 200");
    const auto menu = openMenu();
    ASSERT_FALSE(menu.empty()) << "the menu opens while the window shows";
    screenshot("menu-shown");
    closeMenu(menu);
}

}  // namespace
