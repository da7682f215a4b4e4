#pragma once
// The program as app/program/ composes it, run by a test that can look inside
// it while it talks to the real agent and the store double. The test runs
// twice. Outside, it sets up a stand-in machine (the agent installed, the
// store double with an account, a private X server) and places a copy of
// this very test program as the desktop application, signed as the maker's,
// so the agent takes it for the program; then it runs that copy as alice
// with this one test selected. Inside that copy (`inside()`), the test body
// builds the application object, starts it, signs in and drives it, with
// gtest checks on what the program holds; its outcome is the outside's.
//
//   TEST_F(MyProgramTest, Something) {
//       if (ranInside()) return;   // outside: ran the copy, checked it passed
//       startProgram();            // inside from here on
//       signIn();
//       ...
//   }
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/program/nexory_application.h"
#include "platform/processes/process.h"
#include "platform/services/service_manager.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/virtual_display.h"

namespace torva::nexory {
class NexoryPanel;
namespace ui {
class Shell;
}
}  // namespace torva::nexory

namespace program_tests {

class InProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Outside: the store double before the agent is installed (an account by default).
    virtual void startStore();
    // Outside: more of the machine once the agent is installed (the updater service...).
    virtual void installServices() {}
    // Either side: nexory-machine run as the machine's administrator; its exit
    // code (its output goes to the test's failure message).
    int administrator(const std::vector<std::string>& arguments);
    // Outside: the work an inside's administrator({"fixture", ...}) asks of
    // the test itself, as root (a mount, a signal to a service); its exit code.
    virtual int outsideWork(const std::vector<std::string>&) { return 1; }

    // Outside: runs this test in the copy placed as the desktop program and
    // expects it to pass; true. Inside: false, nothing done.
    bool ranInside(std::chrono::seconds within = std::chrono::seconds(150));
    // Outside: one run of the copy with this test selected and the
    // environment added; its outcome, unjudged (a test that kills its inside
    // runs it more than once).
    platform::ChildOutcome runInside(std::chrono::seconds within,
                                     std::vector<std::pair<std::string, std::string>> environment = {});
    static bool inside();

    // ---- inside ----------------------------------------------------------
    // The first start's choices made (English, dark) unless `firstStart`;
    // the application object made, started with the command line and made
    // ready (its window shown unless the command line says "--login").
    void startProgram(const std::string& commandLine = "", bool firstStart = false);
    // The application shut down and started again, as the user's next start.
    void startAgain(const std::string& commandLine = "");
    torva::nexory::NexoryApplication& app() { return *app_; }
    torva::nexory::NexoryPanel& panel();
    torva::nexory::ui::Shell& shell();
    // The account's password sign-in through the console, then the first
    // full reading into the shell.
    void signIn();
    // The store double holds one request thread, `threadId`: the user's
    // question and the team's answer waiting for the user; then the program
    // started, signed in, and its inbox holding the account.
    void signInWithOneAnsweredThread(const std::string& threadId);
    // Runs the message loop until the condition holds; false after `ms`.
    bool pumpUntil(const std::function<bool()>& condition, int ms = 20000);
    void pump(int ms);
    // Every toast the shell shows while the loop runs, until the condition
    // holds or `ms` passed.
    std::vector<juce::String> toastsUntil(const std::function<bool()>& condition, int ms);
    // The store double's control port, from either side.
    std::string storeControl(const std::string& method, const std::string& path, const std::string& body = "");
    // A Windows-form file of alice's per-user data folder.
    std::string userFile(const std::string& name) const;
    // The text of a file of the machine (empty when missing).
    std::string machineText(const std::string& winPath) const;

    const testing_support::StoreAccount account{};

    // Outside only.
    std::optional<testing_support::VirtualDisplay> display;
    std::optional<testing_support::TempMachine> machine;
    std::optional<testing_support::StoreDouble> store;
    // The store double serves `document` as its catalogue from now on.
    void serveCatalogue(const juce::var& document);

private:
    std::unique_ptr<torva::nexory::NexoryApplication> app_;
    std::uint16_t controlPort_ = 0;
};

// How a run of the inside ended (its exit code, the signal that ended it,
// or its time limit), one line for a failure message.
std::string endedBy(const platform::ChildOutcome& outcome);

// A service's state and process as alice may ask them; all zero when the
// service can't be opened.
platform::ServiceStatusProcess serviceStatus(std::string_view serviceName);

// The store double's sample catalogue, parsed, for a test to change before
// serving it (`serveCatalogue`).
juce::var sampleCatalogue();

// The store double's sample catalogue with Sonwick in her library at
// `version`, its installation `delivery`; none when the sample can't be read.
juce::var catalogueSellingSonwick(const juce::var& delivery, const juce::String& version);

}  // namespace program_tests
