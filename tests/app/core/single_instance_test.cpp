/*
 * Checks that a user has one running program: the first claim gets the instance, and later ones
 * hand it their command lines and get nothing back. Other tests keep two users' instances apart,
 * even when one user has taken names in advance. The last test covers the bounded wait for
 * unfinished work at shutdown, with a pause function that only counts, so no real time passes.
 */
#include "app/core/single_instance.h"

#include <chrono>
#include <filesystem>
#include <vector>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "app/core/shutdown_waits.h"
#include "app/core/tray_icon.h"
#include "platform/registry/registry.h"
#include "platform/shell/message_window.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/account_worker.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;
using Outcome = SingleInstance::Outcome;

// Collects handed-over lines and lets the test wait for them. The mutex guards the list because
// lines may arrive on a thread other than the test's.
class Received {
public:
    // The returned function keeps a pointer to this object, so the object must outlive the
    // instance it is given to. The test declares it first for that reason.
    SingleInstance::Receiver receiver() {
        return [this](const juce::String& line) {
            const std::lock_guard lock(mutex_);
            lines_.push_back(line);
            arrived_.notify_all();
        };
    }
    std::vector<juce::String> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so lines that came early count. After 5 s the
        // wait gives up and what has arrived is returned, so a lost line fails the comparison
        // instead of hanging the test.
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return lines_.size() >= count; });
        return lines_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<juce::String> lines_;
};

class SingleInstanceTest : public ts::MachineTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::addInteractiveUser("alice"));
        ASSERT_TRUE(platform::addInteractiveUser("bob"));
    }
};

TEST_F(SingleInstanceTest, LaterStartsHandTheirCommandLinesToTheFirst) {
    ts::ScopedAccount alice("alice");
    Received received;
    Outcome outcome{};
    auto first = SingleInstance::claim("", received.receiver(), outcome);
    ASSERT_TRUE(first);
    EXPECT_EQ(outcome, Outcome::first);

    // Quotes, blanks and a non-ASCII letter must all arrive unchanged.
    const juce::String link = juce::String::fromUTF8("--product \"caf\xC3\xA9 x\" harbelle-nexory://product/a");
    EXPECT_FALSE(SingleInstance::claim(link, {}, outcome));
    EXPECT_EQ(outcome, Outcome::handedOver);
    EXPECT_FALSE(SingleInstance::claim("--login", {}, outcome));
    // Exactly these two, in order: the first start's own empty line is not among them.
    EXPECT_EQ(received.waitFor(2), (std::vector<juce::String>{link, "--login"}));

    // Once the first has gone, the next start is the instance.
    first.reset();
    auto next = SingleInstance::claim("", {}, outcome);
    EXPECT_TRUE(next);
    EXPECT_EQ(outcome, Outcome::first);
}

TEST_F(SingleInstanceTest, EachUserHasAnInstanceOfItsOwn) {
    Outcome outcome{};
    // Declared outside the block so that alice's instance is still held while bob claims his.
    std::unique_ptr<SingleInstance> alices;
    {
        ts::ScopedAccount alice("alice");
        alices = SingleInstance::claim("", {}, outcome);
        ASSERT_EQ(outcome, Outcome::first);
    }
    ts::ScopedAccount bob("bob");
    auto bobs = SingleInstance::claim("", {}, outcome);
    EXPECT_TRUE(bobs);
    EXPECT_EQ(outcome, Outcome::first);
}

// Another user serves, before she starts, every name her program's
// instance channel and tray window could have: the names of her session
// are hers, so she gets both.
TEST_F(SingleInstanceTest, AnotherUserServingHerNamesFirstTakesNeitherHerInstanceNorHerTray) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "accounts share one host uid: nothing to keep apart";
    // The accounts have different host uids here, so others need to be able to enter the temporary
    // root.
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    const auto alice = platform::lookupAccountName("alice");
    ASSERT_TRUE(alice);
    ASSERT_EQ(platform::reg::registerUserProfile(alice->sid, "alice"), platform::winerr::success);  // her logon
    const std::string key = platform::accountObjectKey(alice->sid);
    ts::AccountWorker bob("bob", [&] {
        // The machine-wide names that once carried her SID, and his own session's.
        static std::vector<platform::PipeListener> held;
        // Names that cannot be served are passed over. The list is static, so the listeners it
        // holds stay open after this setup function returns.
        for (const std::string& name : {"TorvaNexory.instance." + key, "window." + key + "." + trayWindowClass}) {
            if (auto served = platform::PipeListener::create(name)) held.push_back(std::move(*served));
        }
        for (const std::string& name : {instancePipePath(), std::string("window.") + trayWindowClass})
            if (auto served = platform::PipeListener::createInSession(name)) held.push_back(std::move(*served));
        // Bob has to hold at least one name, or the setup fails and the test stops instead of
        // passing with nothing contested.
        return held.empty() ? platform::winerr::accessDenied : platform::winerr::success;
    });
    ASSERT_EQ(bob.setupResult(), platform::winerr::success);

    // The result code tells which step failed: the tray window's own error, alreadyExists if she
    // is not the first, brokenPipe if her second start could not hand over.
    EXPECT_EQ(ts::asAccount("alice", [] {
                  auto tray = platform::MessageWindow::create(trayWindowClass, {});
                  if (!tray) return tray.error();
                  Outcome outcome{};
                  auto first = SingleInstance::claim("", {}, outcome);
                  if (!first || outcome != Outcome::first) return platform::winerr::alreadyExists;
                  // The first instance is still alive in this scope, so this claim must reach it
                  // and not a listener of bob's.
                  SingleInstance::claim("--login", {}, outcome);
                  return outcome == Outcome::handedOver ? platform::winerr::success : platform::winerr::brokenPipe;
              }),
              platform::winerr::success);
}

TEST(ShutdownWaits, WorkStillRunningIsLeftAfterItsTime) {
    ts::TempMachine machine;
    ts::ScopedAccount alice("alice");
    int running = 2;
    int pauses = 0;
    // The count is read through a reference, so the changes to running below are seen at each
    // look, and both halves can share this object.
    const ShutdownWait finishes{[&] { return running; }, "inbox: an exchange was still running when Nexory closed"};
    EXPECT_TRUE(waitWhileBusy(finishes, std::chrono::milliseconds(3000), [&](std::chrono::milliseconds step) {
        EXPECT_EQ(step, std::chrono::milliseconds(20));
        if (++pauses == 5) running = 0;
    }));
    EXPECT_EQ(pauses, 5);

    running = 1;
    pauses = 0;
    EXPECT_FALSE(waitWhileBusy(finishes, std::chrono::milliseconds(3000), [&](std::chrono::milliseconds) { ++pauses; }));
    // 150 pauses of 20 ms make exactly 3000 ms, so reaching the limit does not yet end the wait;
    // the pause after it does.
    EXPECT_EQ(pauses, 151) << "20 ms a look, a little over 3 s";
    EXPECT_NE(ts::readHostFile(machine.host("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log"))
                  .find("inbox: an exchange was still running when Nexory closed"),
              std::string::npos);
    // There is no count to ask and no pause to call, so the answer must come without using either.
    EXPECT_TRUE(waitWhileBusy({}, std::chrono::milliseconds(3000), {})) << "an empty slot waits for nothing";
}

}  // namespace
