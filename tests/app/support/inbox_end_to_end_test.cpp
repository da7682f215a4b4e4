// The support inbox end to end, without a window: the real agent under the
// service manager hands out the support token, the store double serves the
// inbox over HTTPS, and a maker-signed "TorvaNexory.exe" running the inbox
// engine as the interactive user lists, opens, replies with a picture,
// writes a new request, and finds its read marks again after a restart.

#include <gtest/gtest.h>

#include <sstream>

#include <juce_graphics/juce_graphics.h>

#include "app/support/read_marks.h"
#include "app/support/support_pictures.h"
#include "platform/files/files.h"
#include "platform/security/accounts.h"
#include "platform/security/profile_folders.h"
#include "platform/security/security_standin.h"
#include "support/store_double.h"
#include "support/test_pki.h"
#include "tests/agent/service/agent_service_fixture.h"
#include "tests/app/support/support_test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace torva::nexory;

constexpr const char* desktopProgram = "C:\\Program Files\\TORVA\\Nexory\\TorvaNexory.exe";
constexpr const char* marksFile = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory\\support-read.txt";
constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";

class InboxEndToEnd : public agent_testing::AgentMachineTest {
protected:
    void SetUp() override {
        AgentMachineTest::SetUp();
        testing_support::trustTestRoots();
        const auto alice = platform::addInteractiveUser("alice");
        ASSERT_TRUE(alice);
        // Her profile, as her first logon makes it.
        ASSERT_EQ(platform::prepareProfile(*alice), platform::winerr::success);
        store.addAccount(account);
        install(testing_support::buildDir() / "test-programs" / "inbox_client", desktopProgram);
        ASSERT_TRUE(testing_support::signWithTestSigner(machine.host(desktopProgram), "maker-signer"));
        service = runAgent();
    }

    // One run of the program; one answer per step.
    std::vector<juce::var> run(const std::vector<std::string>& steps) {
        const std::string output =
            testing_support::runProgramAs("alice", machine.host(desktopProgram).string(), steps, std::chrono::seconds(120));
        std::vector<juce::var> answers;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) answers.push_back(juce::JSON::parse(juce::String::fromUTF8(line.c_str())));
        return answers;
    }

    static juce::var step(const std::vector<juce::var>& answers, const char* name, int nth = 0) {
        for (const auto& a : answers)
            if (a["step"].toString() == name && nth-- == 0) return a;
        ADD_FAILURE() << "no answer to " << name;
        return {};
    }

    static std::vector<juce::String> freshIds(const juce::var& list) {
        std::vector<juce::String> ids;
        for (const auto& t : *list["threads"].getArray())
            if (static_cast<bool>(t["fresh"])) ids.push_back(t["id"].toString());
        return ids;
    }

    std::string alicePicture() {
        juce::Image shot(juce::Image::ARGB, 320, 180, true, juce::SoftwareImageType());
        shot.clear(shot.getBounds(), juce::Colours::darkorange);
        const std::string file = "C:\\Users\\alice\\Pictures\\screen.png";
        testing_support::writeHostFile(machine.host(file), ui::encodePicture(shot, true, 1.0f));
        return file;
    }

    juce::var inboxOfStore() { return juce::JSON::parse(juce::String(store.control("GET", "/support"))); }

    testing_support::StoreDouble store;
    testing_support::StoreAccount account;
    platform::ServiceHandle service;
};

TEST_F(InboxEndToEnd, ListThreadReplyNewRequestAndMarksKeptAcrossARestart) {
    store.control("POST", "/support", R"({"generate":3})");
    const std::string picture = alicePicture();
    const auto first = run({"login", account.email, account.password, "sign-in", "list", "read", "0", "thread", "1",
                            "reply", "1", "It still crashes, see the picture", picture, "write",
                            "A question about my licence", picture, "list"});
    ASSERT_EQ(first.size(), 8u) << juce::JSON::toString(juce::var(juce::Array<juce::var>(first.data(), static_cast<int>(first.size()))));
    EXPECT_EQ(static_cast<int>(step(first, "login")["status"]), 0);
    const juce::var signIn = step(first, "sign-in");
    EXPECT_EQ(signIn["key"].toString().toStdString(), account.email);
    EXPECT_TRUE(static_cast<bool>(signIn["seed"]));
    EXPECT_FALSE(static_cast<bool>(signIn["readBlocked"]));

    // The first list seeds the marks: only the thread waiting for the
    // customer (the newest of the sample) is unread; then it is read.
    const juce::var list = step(first, "list");
    ASSERT_EQ(static_cast<int>(list["state"]), 2) << juce::JSON::toString(list);
    ASSERT_EQ(list["threads"].size(), 3);
    const juce::String waiting = list["threads"][0]["id"].toString();
    const juce::String replied = list["threads"][1]["id"].toString();
    const juce::String answered = list["threads"][2]["id"].toString();
    EXPECT_EQ(static_cast<int>(list["threads"][0]["status"]), 1);
    EXPECT_EQ(freshIds(list), std::vector<juce::String>{waiting});
    EXPECT_TRUE(freshIds(step(first, "read")).empty());

    const juce::var thread = step(first, "thread");
    EXPECT_EQ(thread["id"].toString(), replied);
    EXPECT_EQ(static_cast<int>(thread["state"]), 2);
    EXPECT_EQ(thread["messages"].size(), 2);
    const juce::var reply = step(first, "reply");
    EXPECT_EQ(static_cast<int>(reply["code"]), 0);
    EXPECT_FALSE(static_cast<bool>(reply["failed"])) << juce::JSON::toString(reply);
    EXPECT_EQ(reply["body"].toString(), "It still crashes, see the picture");
    EXPECT_EQ(static_cast<int>(reply["files"]), 1);
    const juce::var written = step(first, "write");
    EXPECT_EQ(static_cast<int>(written["state"]), 3) << juce::JSON::toString(written);
    EXPECT_GT(static_cast<int>(written["number"]), 0);
    EXPECT_EQ(step(first, "list", 1)["threads"].size(), 4);

    const juce::var held = inboxOfStore();
    bool pictureArrived = false;
    for (const auto& t : *held["threads"].getArray())
        if (t["id"].toString() == replied) pictureArrived = t["pictures"].size() == 1 && t["pictures"][0]["type"] == "image/png";
    EXPECT_TRUE(pictureArrived);
    EXPECT_EQ(held["requests"][0]["message"].toString(), "A question about my licence");
    EXPECT_EQ(held["requests"][0]["kind"].toString(), "other");
    EXPECT_EQ(held["requests"][0]["pictures"].size(), 1);

    // The file is alice's, under the owner line of her account.
    const std::string marks = testing_support::readHostFile(machine.host(marksFile));
    EXPECT_EQ(marks.substr(0, marks.find("\r\n")), inbox::marksOwner(juce::String(account.email)).toStdString());

    // Support answers in another thread; the token is refused once.
    store.control("POST", "/support", R"({"answer":{"id":")" + answered.toStdString() + R"(","body":"Try version 2.1.1"}})");
    store.control("POST", "/support", R"({"faults":[{"on":"list","kind":"token-refused"}]})");
    const auto second = run({"sign-in", "list"});
    ASSERT_EQ(second.size(), 2u);
    EXPECT_FALSE(static_cast<bool>(step(second, "sign-in")["seed"]));
    EXPECT_EQ(static_cast<int>(step(second, "sign-in")["marks"]), 3);
    const juce::var again = step(second, "list");
    ASSERT_EQ(static_cast<int>(again["state"]), 2) << juce::JSON::toString(again);
    // The thread read before the restart stays read although it still waits
    // for the customer; the new answer is unread.
    EXPECT_EQ(freshIds(again), std::vector<juce::String>{answered});

    const std::string log = testing_support::readHostFile(machine.host(programLog));
    EXPECT_NE(log.find("inbox: token refused, again"), std::string::npos) << log;
}

}  // namespace
