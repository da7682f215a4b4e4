// The usage question in the real program: a private X server, the real
// agent and the store double whose appearance puts the statistics in
// service. Once alice has signed in the question covers the shell; Escape
// answers no, which is kept for her account, and the question goes.
// Screenshots go to build/test-screens/usage-*.png.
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

#include <juce_core/juce_core.h>

#include "app/reports/usage_consent.h"
#include "app/reports/usage_ids.h"
#include "platform/processes/process.h"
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
constexpr const char* consentFile = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\usage-consent.json";
constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 20s) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The sample catalogue with "usage.accepted" on in its appearance.
std::string catalogueInService() {
    const auto path = ts::sourceDir() / "tests" / "servers" / "store" / "catalogue" / "sample-catalogue.json";
    juce::var document = juce::JSON::parse(juce::String(ts::readHostFile(path)));
    auto* options = document["appearance"]["options"].getDynamicObject();
    options->setProperty("usage.accepted", true);
    return juce::JSON::toString(document, true).toStdString();
}

class UsageQuestionProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!display.ok() || !look_tests::onPath("xdotool")) GTEST_SKIP() << "no Xvfb or xdotool";
        ::chmod(machine.root().c_str(), 0755);
        store.emplace();
        store->addAccount(account);
        store->setCatalogue(catalogueInService());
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
        const fs::path dump = folder / ("usage-" + name + ".xwd");
        ASSERT_EQ(std::system(("xwd -root -silent -display " + display.name() + " > '" + dump.string() + "'").c_str()), 0);
        conversions.emplace_back([dump, png = folder / ("usage-" + name + ".png")] {
            const std::string command = "python3 '" + (ts::sourceDir() / "tools" / "xwd-to-png.py").string() + "' '" +
                                        png.string() + "' < '" + dump.string() + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
            fs::remove(dump);
        });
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

TEST_F(UsageQuestionProgramTest, AskedOnceSignedInAndEscapeKeepsANo) {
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

    ASSERT_TRUE(eventually([&] { return hostText(programLog).find("usage: the question asked (") != std::string::npos; }))
        << hostText(programLog);
    screenshot("question");
    EXPECT_TRUE(hostText(consentFile).empty());

    key("Escape");
    ASSERT_TRUE(eventually([&] { return !hostText(consentFile).empty(); })) << hostText(programLog);
    const auto records = torva::nexory::usage::parseConsent(hostText(consentFile));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.begin()->first, torva::nexory::usage::accountId(account.email));
    EXPECT_FALSE(records.begin()->second.yes);
    EXPECT_EQ(records.begin()->second.lang, "en");
    EXPECT_NE(hostText(programLog).find("usage: the client said no"), std::string::npos);
    screenshot("answered-no");
}

}  // namespace
