// The sign-in console as its user meets it: the real program on a private X
// server of 1920 × 1080, started as the interactive user "alice" on a
// stand-in machine whose real agent signs in against the store double. The
// console's first-start choices, then a password typed on the keyboard, the
// browser sign-in through alice's registered browser (the stand-in), and an
// e-mail code read from the double; signed out on the settings page, and
// once behind the program's back through the agent. Screenshots of each face
// go to build/test-screens/.
//
// One test walks the whole road on purpose: each sign-in needs the program,
// the agent and the double already running, and the road takes about 20 s.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/processes/process.h"
#include "platform/registry/registry.h"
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
const ts::StoreAccount account{};  // ada@example.test, "correct horse"

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 15s) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class SignInEndToEndTest : public ::testing::Test {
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
        // A second program of alice's, maker-signed, that the agent takes for
        // the desktop application: it signs out behind the console's back.
        ASSERT_EQ(tool({"install-test-client", (build / "test-programs" / "nexory_test_client").string(), "alice"}), 0);
        ASSERT_TRUE(ts::signWithTestSigner(
            machine.host(std::string("C:\\Program Files\\TORVA\\Nexory Test Client\\") +
                         torva::nexory::names::applicationProgram),
            "maker-signer"));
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
        for (std::size_t n; pipe != nullptr && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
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

    // x, y, width, height of the main window; zeros when none shows.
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

    // A click at a point of the main window, given in the window's pixels.
    void click(int x, int y) {
        const auto g = geometry();
        ASSERT_TRUE(ts::xdotool(display.name(), "mousemove " + std::to_string(g[0] + x) + " " + std::to_string(g[1] + y) +
                                                    " click 1"));
        std::this_thread::sleep_for(300ms);
    }

    // Keys go to the main window once it holds the keyboard (the window is
    // made anew when the face changes between the console and the shell).
    void type(const std::string& text) {
        ASSERT_TRUE(ts::xdotool(display.name(), "windowfocus --sync " + mainWindow() + " type --delay 20 '" + text + "'"));
    }

    void key(const std::string& name) {
        ASSERT_TRUE(ts::xdotool(display.name(), "windowfocus --sync " + mainWindow() + " key " + name));
        std::this_thread::sleep_for(200ms);
    }

    // The screen as it is now; made into PNG beside the test's own steps.
    void screenshot(const std::string& name) {
        std::this_thread::sleep_for(400ms);  // the last paint on screen
        if (!look_tests::onPath("xwd")) return;
        const fs::path folder = ts::buildDir() / "test-screens";
        fs::create_directories(folder);
        const fs::path dump = folder / ("sign-in-" + name + ".xwd");
        ASSERT_EQ(std::system(("xwd -root -silent -display " + display.name() + " > '" + dump.string() + "'").c_str()), 0);
        conversions.emplace_back([dump, png = folder / ("sign-in-" + name + ".png")] {
            const std::string command = "python3 '" + (ts::sourceDir() / "tools" / "xwd-to-png.py").string() + "' '" +
                                        png.string() + "' < '" + dump.string() + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
            fs::remove(dump);
        });
    }

    // The wide console's window: 900 × 660 card at (32, 20).
    bool consoleShown() {
        const auto g = geometry();
        return g[2] == 964 && g[3] == 728;
    }
    // The shell's window is the first opening size, 1120 × 720 and its frame.
    bool shellShown() {
        const auto g = geometry();
        return g[2] >= 1100 && !consoleShown();
    }

    std::string agentLog() {
        return ts::readHostFile(machine.host("C:\\Windows\\ServiceProfiles\\" + std::string(torva::nexory::names::agentService) +
                                             "\\AppData\\Local\\TORVA\\Nexory\\Logs\\agent.log"));
    }

    // Ctrl+, opens the settings page; its "Sign out" lies under the tabs.
    void signOutOnTheSettingsPage() {
        // Under load the page may not be built when the click lands: the key
        // and the click are given again until the console comes back.
        bool back = false;
        for (int attempt = 0; attempt < 4 && !back; ++attempt) {
            key("ctrl+comma");
            std::this_thread::sleep_for(attempt == 0 ? 300ms : 1500ms);
            if (attempt == 0) screenshot("settings");
            click(359, 492);
            back = eventually([&] { return consoleShown(); }, 5s);
        }
        ASSERT_TRUE(back) << "the console comes back";
        EXPECT_NE(agentLog().find("accountLogout role=nexory status=needsLogin"), std::string::npos);
    }

    // Another program of alice's signs out at the agent; F5 in the shell
    // reads the account again and the console comes back.
    void signOutThroughTheAgent() {
        EXPECT_EQ(tool({"test-client", "alice", "logout"}), 0);
        // Under load the window may not hold the keyboard yet when F5 comes:
        // the click and the key are given again until the console is back.
        bool back = false;
        for (int attempt = 0; attempt < 3 && !back; ++attempt) {
            click(560, 400);
            key("F5");
            back = eventually([&] { return consoleShown(); }, 8s);
        }
        ASSERT_TRUE(back) << "the console comes back\n" << agentLog();
    }

    ts::TempMachine machine;
    ts::VirtualDisplay display{1920, 1080};
    std::optional<ts::StoreDouble> store;
    pid_t app = -1;
    std::vector<std::thread> conversions;
};

// Points of the wide console, in its window: the methods' column starts at
// x 94 and the three method buttons at y 310, 372 and 432.
constexpr int columnX = 280;
constexpr int siteY = 335, codeY = 397, passwordY = 455;

TEST_F(SignInEndToEndTest, PasswordBrowserAndEmailCodeEachSignIn) {
    startApplication();
    ASSERT_TRUE(eventually([&] { return !mainWindow().empty(); })) << "the main window appears";
    ts::focusNewestWindow(display.name(), windowName);
    ASSERT_TRUE(eventually([&] { return agentLog().find("accountStatus role=nexory") != std::string::npos; }));

    // First start: the language, then the appearance.
    screenshot("language");
    const auto first = geometry();
    ASSERT_EQ(first[2], 504) << "the compact card's window";
    click(252, 306);  // English, the lower of the two language buttons
    ASSERT_TRUE(eventually([&] { return geometry()[2] >= 1100; })) << "the appearance choice fills the window";
    screenshot("appearance-choice");
    const auto chooser = geometry();
    click(chooser[2] * 3 / 4, chooser[3] / 2);  // the dark card
    ASSERT_TRUE(eventually([&] { return consoleShown(); })) << "the console's methods";
    screenshot("console");

    // A password typed on the keyboard.
    click(columnX, passwordY);
    screenshot("password-form");
    type(account.email);
    key("Tab");
    type(account.password);
    key("Return");
    ASSERT_TRUE(eventually([&] { return shellShown(); })) << "signed in: the shell";
    EXPECT_NE(agentLog().find("accountLogin role=nexory status=ok"), std::string::npos);
    screenshot("signed-in-password");
    signOutOnTheSettingsPage();
    screenshot("signed-out");

    // The browser: alice's registered https program is the stand-in, which
    // spends a moment "on the site", then calls the loopback back.
    const auto alice = platform::lookupAccountName("alice");
    ASSERT_TRUE(alice);
    namespace reg = platform::reg;
    auto command = reg::createKey(reg::Root::users, alice->sid + "\\Software\\Classes\\https\\shell\\open\\command",
                                  reg::allAccess);
    ASSERT_TRUE(command);
    ASSERT_EQ(reg::setString(command->key, "",
                             "/usr/bin/python3 \"" + ts::browserStandin() + "\" --control-port " +
                                 std::to_string(store->controlPort()) + " --email " + account.email +
                                 " --before foreign-host,malformed --pause 1.5 \"%1\""),
              0u);
    click(columnX, siteY);
    screenshot("browser-waiting");
    ASSERT_TRUE(eventually([&] { return shellShown(); })) << "signed in through the browser";
    screenshot("signed-in-browser");
    signOutThroughTheAgent();

    // A code sent by e-mail: the double "mails" it, the user types it.
    click(columnX, codeY);
    type(account.email);
    key("Return");
    std::string digits;
    ASSERT_TRUE(eventually([&] { return !(digits = store->lastEmailCode(account.email)).empty(); }));
    std::this_thread::sleep_for(300ms);
    screenshot("email-code-sent");
    type(digits);
    key("Return");
    ASSERT_TRUE(eventually([&] { return shellShown(); })) << "signed in with the e-mail code";
    screenshot("signed-in-email-code");
    signOutOnTheSettingsPage();
    screenshot("console-again");

    // Three sign-ins, each its own accountLogin the store answered.
    std::size_t logins = 0;
    for (const auto& r : store->requests())
        if (r.path == "/api/nexory/account" && (r.body.find("pw=") != std::string::npos ||
                                                r.body.find("code_verifier=") != std::string::npos))
            ++logins;
    EXPECT_EQ(logins, 3u);
}

}  // namespace
