// Help and support in the real program: a private X server, the real agent
// and the store double. Signed in, alice runs the diagnostic from Help and
// sends its report with a message, writes a new request with a picture
// picked in the open-file dialog, finds it on the requests page with the
// double's answer and replies with Ctrl+Return. Screenshots go to
// build/test-screens/help-*.png.
//
// One test walks the whole road on purpose: each step needs the signed-in
// program, the agent and the double of the step before; it takes about 25 s.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "platform/processes/process.h"
#include "platform/security/accounts.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/virtual_display.h"
#include "tests/app/look/x_display.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace std::chrono_literals;

const std::string windowName = "Harbelle Nexory";
const ts::StoreAccount account{};
constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 20s) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class HelpProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display.ok() || !look_tests::onPath("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
        ::chmod(machine.root().c_str(), 0755);
        store.emplace();
        store->addAccount(account);
        const fs::path build = ts::buildDir();
        ASSERT_EQ(tool({"trust-root", "maker-root", (build / "test-pki" / "maker-root.cert.pem").string()}), 0);
        ASSERT_EQ(tool({"install-agent", (build / "TorvaNexoryAgent").string()}), 0);
        ASSERT_EQ(tool({"install-desktop", (build / "TorvaNexory").string(), "alice"}), 0);
    }

    void TearDown() override {
        for (auto& c : conversions) c.join();
        if (app > 0) {
            ::kill(app, SIGKILL);
            ::waitpid(app, nullptr, 0);
        }
        if (display.ok()) tool({"shutdown"});
    }

    int tool(const std::vector<std::string>& arguments) {
        platform::ChildOptions options;
        options.program = (ts::buildDir() / "tools" / "nexory-machine").string();
        options.arguments = arguments;
        options.environment = {{"NEXORY_ACCOUNT", "LocalSystem"}, {"DISPLAY", display.name()}};
        options.timeout = 60s;
        const auto outcome = platform::runChild(options);
        if (outcome.exitCode != 0) ADD_FAILURE() << "nexory-machine failed: " << outcome.output;
        return outcome.exitCode;
    }

    void startApplication() {
        app = ::fork();
        if (app == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::setenv("NEXORY_ACCOUNT", "LocalSystem", 1);
            ::setenv("DISPLAY", display.name().c_str(), 1);
            const std::string program = (ts::buildDir() / "tools" / "nexory-machine").string();
            ::execl(program.c_str(), program.c_str(), "desktop", "alice", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    std::string out(const std::string& arguments) {
        const std::string command = "DISPLAY=" + display.name() + " xdotool " + arguments + " 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        std::string text;
        char buffer[512];
        for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        if (pipe != nullptr) ::pclose(pipe);
        return text;
    }

    std::string mainWindow() {
        std::istringstream lines(out("search --onlyvisible --name '^" + windowName + "$'"));
        std::string id, last;
        while (std::getline(lines, id))
            if (!id.empty()) last = id;
        return last;
    }

    std::vector<int> geometry() {
        std::vector<int> g(4, 0);
        const std::string window = mainWindow();
        if (window.empty()) return g;
        std::istringstream lines(out("getwindowgeometry --shell " + window));
        for (std::string line; std::getline(lines, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            const int value = std::atoi(line.c_str() + eq + 1);
            if (key == "X") g[0] = value;
            if (key == "Y") g[1] = value;
            if (key == "WIDTH") g[2] = value;
            if (key == "HEIGHT") g[3] = value;
        }
        return g;
    }

    void click(int x, int y) {
        const auto g = geometry();
        ASSERT_TRUE(ts::xdotool(display.name(), "mousemove " + std::to_string(g[0] + x) + " " + std::to_string(g[1] + y) + " click 1"));
        std::this_thread::sleep_for(300ms);
    }
    void doubleClick(int x, int y) {
        const auto g = geometry();
        ASSERT_TRUE(ts::xdotool(display.name(), "mousemove " + std::to_string(g[0] + x) + " " + std::to_string(g[1] + y) +
                                                    " click --repeat 2 --delay 80 1"));
        std::this_thread::sleep_for(300ms);
    }
    void type(const std::string& text) {
        ASSERT_TRUE(ts::xdotool(display.name(), "windowfocus --sync " + mainWindow() + " type --delay 20 '" + text + "'"));
    }
    void key(const std::string& name) {
        ASSERT_TRUE(ts::xdotool(display.name(), "windowfocus --sync " + mainWindow() + " key " + name));
        std::this_thread::sleep_for(200ms);
    }

    void screenshot(const std::string& name) {
        std::this_thread::sleep_for(400ms);
        if (!look_tests::onPath("xwd")) return;
        const fs::path folder = ts::buildDir() / "test-screens";
        fs::create_directories(folder);
        const fs::path dump = folder / ("help-" + name + ".xwd");
        ASSERT_EQ(std::system(("xwd -root -silent -display " + display.name() + " > '" + dump.string() + "'").c_str()), 0);
        conversions.emplace_back([dump, png = folder / ("help-" + name + ".png")] {
            const std::string command = "python3 '" + (ts::sourceDir() / "tools" / "xwd-to-png.py").string() + "' '" +
                                        png.string() + "' < '" + dump.string() + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
            fs::remove(dump);
        });
    }

    // A digest of the whole screen.
    std::string screenSum() {
        FILE* pipe = ::popen(("xwd -root -silent -display " + display.name() + " | md5sum").c_str(), "r");
        std::string text;
        char buffer[128];
        for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        if (pipe != nullptr) ::pclose(pipe);
        return text;
    }
    // The screen unchanged for a second: a step that moves its rows or
    // prepares a picture has come to its end.
    bool settled(std::chrono::milliseconds within = 20s) {
        std::string last = screenSum();
        return eventually(
            [&] {
                std::this_thread::sleep_for(1s);
                const std::string now = screenSum();
                const bool same = now == last;
                last = now;
                return same;
            },
            within);
    }

    std::string hostText(const char* winPath) {
        const auto host = machine.host(winPath);
        return fs::exists(host) ? ts::readHostFile(host) : std::string();
    }
    bool consoleShown() {
        const auto g = geometry();
        return g[2] == 964 && g[3] == 728;
    }
    bool shellShown() {
        const auto g = geometry();
        return g[2] >= 1100 && !consoleShown();
    }

    ts::TempMachine machine;
    ts::VirtualDisplay display{1920, 1080};
    std::optional<ts::StoreDouble> store;
    pid_t app = -1;
    std::vector<std::thread> conversions;
};

// Points of the shell's window on the 1920 x 1080 screen (1690 x 950).
constexpr int supportTabX = 894, supportTabY = 25;

juce::var supportState(const ts::StoreDouble& store) {
    return juce::JSON::parse(juce::String(store.control("GET", "/support")));
}

TEST_F(HelpProgramTest, DiagnosticRequestWithAPictureAndAReply) {
    // A picture on alice's desktop for the open-file dialog.
    const auto desktop = machine.host("C:\\Users\\alice\\Desktop");
    fs::create_directories(desktop);
    {
        juce::Image picture(juce::Image::RGB, 320, 200, true);
        juce::Graphics(picture).fillAll(juce::Colours::orange);
        juce::FileOutputStream file(juce::File((desktop / "screenshot.png").string()));
        ASSERT_TRUE(file.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, file));
    }
    const auto alice = platform::lookupAccountName("alice");
    ASSERT_TRUE(alice && alice->uid);
    for (const auto& path : {desktop, desktop / "screenshot.png"})
        ASSERT_EQ(::chown(path.c_str(), *alice->uid, *alice->uid), 0);

    startApplication();
    ASSERT_TRUE(eventually([&] { return !mainWindow().empty(); })) << "the main window appears";
    ts::focusNewestWindow(display.name(), windowName);
    ASSERT_EQ(geometry()[2], 504) << "the first start's language card";
    // English. A card still being laid out when the first click comes
    // (the agent's first answer rebuilds it) lets that click go: press again.
    click(252, 306);
    if (!eventually([&] { return geometry()[2] >= 1100; }, 4s)) click(252, 306);
    ASSERT_TRUE(eventually([&] { return geometry()[2] >= 1100; }));
    const auto chooser = geometry();
    // Dark; the chooser may still be taking its new size when the first click
    // comes, as the language card may: press again.
    click(chooser[2] * 3 / 4, chooser[3] / 2);
    if (!eventually([&] { return consoleShown(); }, 4s)) click(chooser[2] * 3 / 4, chooser[3] / 2);
    ASSERT_TRUE(eventually([&] { return consoleShown(); }));
    click(280, 455);  // the password method
    type(account.email);
    key("Tab");
    type(account.password);
    key("Return");
    ASSERT_TRUE(eventually([&] { return shellShown(); })) << "signed in: the shell";
    ASSERT_EQ(geometry()[2], 1690);

    // Help: the diagnostic, then its report sent with a message.
    click(supportTabX, supportTabY);
    screenshot("home");
    click(1532, 180);  // Start diagnostics
    ASSERT_TRUE(settled()) << "the diagnostic comes to its result";
    screenshot("result");
    click(452, 300);  // the message box
    type("Quorvel opens empty in REAPER since the last update.");
    click(102, 456);  // Send report
    ASSERT_TRUE(eventually([&] { return supportState(*store)["requests"].size() == 1; }))
        << "the report reaches the store\n" << hostText(programLog);
    screenshot("report-sent");
    const auto report = supportState(*store)["requests"][0];
    EXPECT_EQ(report["message"].toString(), "Quorvel opens empty in REAPER since the last update.");

    // A new request with a picture picked in the open-file dialog.
    click(116, 548);   // Back to Support
    click(1052, 449);  // Write to Harbelle
    click(944, 246);   // Nexory or other
    click(854, 370);   // the message box
    type("Nexory does not start after the update.");
    click(525, 482);  // Attach an image
    screenshot("file-dialog");
    doubleClick(647, 319);  // screenshot.png in alice's Desktop
    ASSERT_TRUE(settled()) << "the picture is prepared";
    screenshot("picture-chip");
    click(401, 532);  // Send, now below the picture
    juce::var thread;
    ASSERT_TRUE(eventually([&] {
        thread = supportState(*store)["threads"][0];
        return thread.isObject();
    })) << "the request reaches the store";
    screenshot("request-sent");
    const auto request = supportState(*store)["requests"][1];
    EXPECT_EQ(request["kind"].toString(), "other");
    EXPECT_EQ(request["message"].toString(), "Nexory does not start after the update.");
    ASSERT_EQ(request["pictures"].size(), 1);
    EXPECT_EQ(request["pictures"][0]["type"].toString(), "image/png");

    // The team answers; the requests page shows the thread, the reply goes back.
    const std::string id = thread["id"].toString().toStdString();
    store->control("POST", "/support",
                   "{\"answer\": {\"id\": \"" + id + "\", \"body\": \"Please reinstall Nexory from the website.\"}}");
    click(116, 245);    // Back to Support
    click(1606, 323);   // View all
    ASSERT_TRUE(settled()) << "the thread is read";
    screenshot("requests");
    click(834, 416);  // the reply box under the two messages
    type("Reinstalled, it starts again. Thank you.");
    key("ctrl+Return");
    ASSERT_TRUE(eventually([&] { return supportState(*store)["threads"][0]["messages"].size() == 3; }))
        << "the reply reaches the store";
    const auto messages = supportState(*store)["threads"][0]["messages"];
    EXPECT_EQ(messages[1]["from"].toString(), "harbelle");
    EXPECT_EQ(messages[2]["from"].toString(), "you");
    EXPECT_EQ(messages[2]["body"].toString(), "Reinstalled, it starts again. Thank you.");
    screenshot("replied");
}

}  // namespace
