// The panel's announcements in the program as it is composed, against the
// real agent and the store double: once signed in, a support reply waiting
// in the inbox and plug-ins moved a moment ago each come out as a balloon of
// the notification area, once; so do the betas Home offers to install; what
// was said is kept for the account.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/announcements.h"
#include "app/core/user_files.h"
#include "app/look/text_lookup.h"
#include "app/pages/home/home_page.h"
#include "app/panel/nexory_panel.h"
#include "app/shell/shell.h"
#include "platform/security/accounts.h"
#include "platform/shell/notification_area.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;

class AnnouncementsProgramTest : public program_tests::InProgramTest {
protected:
    // A thread the support team has answered.
    void startStore() override {
        InProgramTest::startStore();
        store->acceptTokens("support", {});
        store->control("POST", "/support", R"({"generate": 1})");
        const juce::var inbox = juce::JSON::parse(juce::String(store->control("GET", "/support")));
        threadId = inbox["threads"][0]["id"].toString().toStdString();
        store->control("POST", "/support", R"({"answer": {"id": ")" + threadId + R"(", "body": "Try 1.2"}})");
    }

    // Set outside, where the double is; the inside reads it from the double.
    std::string threadId;

    std::string answeredThread() {
        const juce::var inbox = juce::JSON::parse(juce::String(storeControl("GET", "/support")));
        return inbox["threads"][0]["id"].toString().toStdString();
    }

    std::vector<platform::BalloonRecord> balloons() {
        const auto alice = platform::lookupAccountName("alice");
        return alice ? platform::balloonsShown(alice->sid) : std::vector<platform::BalloonRecord>{};
    }

    bool shown(const juce::String& title) {
        for (const auto& balloon : balloons())
            if (juce::String::fromUTF8(balloon.title.c_str()) == title) return true;
        return false;
    }
};

TEST_F(AnnouncementsProgramTest, AReplyAndMovedPluginsAreEachAnnouncedOnce) {
    if (ranInside()) return;
    // Plug-ins moved into their standard folder a minute ago, not said yet.
    const auto movedAt = juce::Time::currentTimeMillis() / 1000 - 60;
    ASSERT_TRUE(writeMovedNotice(userFile("plugins-moved.txt"), {movedAt, false, false}));
    startProgram();
    signIn();

    const juce::String movedTitle = ui::text(ui::Text::bellMovedTitle);
    const juce::String replyTitle = ui::text(ui::Text::requestsReplied);
    EXPECT_TRUE(pumpUntil([&] { return shown(movedTitle); }, 20000)) << "the moved plug-ins are announced";
    EXPECT_TRUE(pumpUntil([&] { return shown(replyTitle); }, 30000)) << "the support reply is announced";

    const std::string key = announcementAccountKey(juce::String(account.email));
    threadId = answeredThread();
    EXPECT_TRUE(pumpUntil([&] {
        const auto text = machineText(announcedFile());
        return text.rfind(key + "\r\n", 0) == 0 && text.find(std::string("payment:") + threadId) != std::string::npos;
    }, 5000)) << machineText(announcedFile());
    EXPECT_TRUE(pumpUntil([&] { return readMovedNotice(userFile("plugins-moved.txt")).said; }, 5000))
        << "the moved balloon is said once";

    // The next change of the notices announces nothing again.
    const auto before = balloons().size();
    shell().refreshNotices();
    pump(1500);
    EXPECT_EQ(balloons().size(), before);
}

// The sample catalogue's two betas, neither installed here: Aurelia Verb's
// beta release and Fable Keys in its public beta. Both are Home's beta
// accesses, and both can be installed, so both are news.
TEST_F(AnnouncementsProgramTest, BetasThisComputerCanInstallAreAnnouncedOnce) {
    if (ranInside()) return;
    startProgram();
    signIn();
    // Once the inventory has looked at this computer.
    ASSERT_TRUE(pumpUntil([&] { return ui::homeAccesses(shell().currentSession()).size() == 2u; }))
        << "two beta accesses on Home";

    const juce::String manyTitle = ui::textWith(ui::Text::betaNotifyMany, {{"n", "2"}});
    EXPECT_TRUE(pumpUntil([&] { return shown(manyTitle); }, 20000)) << "one balloon for both betas";
    const std::string key = announcementAccountKey(juce::String(account.email));
    EXPECT_TRUE(pumpUntil([&] {
        const auto text = machineText(announcedFile());
        return text.rfind(key + "\r\n", 0) == 0 && text.find("\r\ntest:aurelia-verb:2.2.0") != std::string::npos &&
               text.find("\r\ntest:fable-keys:0.9.0") != std::string::npos;
    }, 5000)) << machineText(announcedFile());

    shell().refreshNotices();
    pump(1500);
    int betaBalloons = 0;
    for (const auto& balloon : balloons())
        betaBalloons += juce::String::fromUTF8(balloon.title.c_str()) == manyTitle ? 1 : 0;
    EXPECT_EQ(betaBalloons, 1) << "announced once";
}

}  // namespace
