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
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/names/names.h"
#include "platform/registry/registry.h"
#include "platform/security/accounts.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"
#include "support/virtual_display.h"
#include "tests/app/program/program_window_rig.h"

namespace {

namespace ts = testing_support;
using namespace std::chrono_literals;
using program_tests::windowName;

class SignInEndToEndTest : public program_tests::ProgramWindowTest {
protected:
    SignInEndToEndTest() : ProgramWindowTest({.within = 15s, .screenPrefix = "sign-in-"}) {}

    void startStore() override {
        store.emplace();
        store->addAccount(account);
    }

    void SetUp() override {
        ProgramWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const auto build = ts::buildDir();
        // A second program of alice's, maker-signed, that the agent takes for
        // the desktop application: it signs out behind the console's back.
        ASSERT_EQ(tool({"install-test-client", (build / "test-programs" / "nexory_test_client").string(), "alice"}), 0);
        ASSERT_TRUE(ts::signWithTestSigner(
            machine.host(std::string("C:\\Program Files\\TORVA\\Nexory Test Client\\") +
                         torva::nexory::names::applicationProgram),
            "maker-signer"));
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
    // A card still being laid out when the first click comes (the agent's
    // first answer rebuilds it) lets that click go: press again, as the
    // rig's first start does.
    click(252, 306);  // English, the lower of the two language buttons
    if (!eventually([&] { return geometry()[2] >= 1100; }, 4s)) click(252, 306);
    ASSERT_TRUE(eventually([&] { return geometry()[2] >= 1100; })) << "the appearance choice fills the window";
    screenshot("appearance-choice");
    const auto chooser = geometry();
    click(chooser[2] * 3 / 4, chooser[3] / 2);  // the dark card
    if (!eventually([&] { return consoleShown(); }, 4s)) click(chooser[2] * 3 / 4, chooser[3] / 2);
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
    for (const char* scheme : {"http", "https"}) {
        auto command = reg::createKey(
            reg::Root::users, alice->sid + "\\Software\\Classes\\" + scheme + "\\shell\\open\\command", reg::allAccess);
        ASSERT_TRUE(command);
        ASSERT_EQ(reg::setString(command->key, "",
                                 "/usr/bin/python3 \"" + ts::browserStandin() + "\" --control-port " +
                                     std::to_string(store->controlPort()) + " --email " + account.email +
                                     " --before foreign-host,malformed --pause 1.5 \"%1\""),
                  0u);
    }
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
