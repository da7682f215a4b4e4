// Help and support in the real program: a private X server, the real agent
// and the store double. Signed in, alice runs the diagnostic from Help and
// sends its report with a message, writes a new request with a picture
// picked in the open-file dialog, finds it on the requests page with the
// double's answer and replies with Ctrl+Return. Screenshots go to
// build/test-screens/help-*.png.
//
// One test walks the whole road on purpose: each step needs the signed-in
// program, the agent and the double of the step before; it takes about 25 s.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "platform/files/drive_space_standin.h"
#include "platform/security/accounts.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "tests/app/program/program_window_rig.h"

namespace {

namespace fs = std::filesystem;
namespace ts = testing_support;
using namespace std::chrono_literals;

constexpr const char* programLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";

class HelpProgramTest : public program_tests::ProgramWindowTest {
protected:
    HelpProgramTest() : ProgramWindowTest({.screenPrefix = "help-"}) {}

    void startStore() override {
        store.emplace();
        store->addAccount(account);
    }

    // The program's readings of a support path at the store.
    int reads(const std::string& path) const {
        int n = 0;
        for (const auto& r : store->requests())
            n += r.method == "GET" && r.path.substr(0, r.path.find('?')) == path ? 1 : 0;
        return n;
    }
    static constexpr const char* threadsPath = "/api/v2/nexory/support/threads";
};

// Points of the shell's window on the 1920 x 1080 screen (1690 x 950).
constexpr int supportTabX = 894, supportTabY = 25;

// The list's item, or void past its end (the index of juce::var checks nothing).
juce::var nth(const juce::var& list, int i) { return i >= 0 && i < list.size() ? list[i] : juce::var(); }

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

    // The drive has room whatever the host has left: the result's cards,
    // and where its button lands, are this test's alone.
    ASSERT_TRUE(platform::setDriveFreeSpace('C', 200ull << 30));
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());
    ASSERT_EQ(geometry()[2], 1690);
    ASSERT_TRUE(settled()) << "the home page is built";

    // Help: the diagnostic, then its report sent with a message.
    click(supportTabX, supportTabY);
    screenshot("home");
    click(1532, 180);  // Start diagnostics
    // Under load a section may take seconds without a change on screen: the
    // result is there once its Send report button shows.
    ASSERT_TRUE(accentShows(52, 440, 90s)) << "the diagnostic comes to its result";
    ASSERT_TRUE(settled());
    screenshot("result");
    click(452, 300);  // the message box
    type("Quorvel opens empty in REAPER since the last update.");
    click(102, 456);  // Send report
    ASSERT_TRUE(eventually([&] { return supportState(*store)["requests"].size() == 1; }))
        << "the report reaches the store\n" << hostText(programLog);
    screenshot("report-sent");
    const auto report = nth(supportState(*store)["requests"], 0);
    EXPECT_EQ(report["message"].toString(), "Quorvel opens empty in REAPER since the last update.");
    // alice speaks English: so does the report she sends, and its opening
    // says what the diagnostic did, not that nothing was sent.
    const juce::String sentText = report["diagnosticReport"]["diagnosticText"].toString();
    EXPECT_TRUE(sentText.startsWith("Harbelle Nexory diagnostic, ")) << sentText.substring(0, 200);
    EXPECT_TRUE(sentText.contains("\nRead-only report: the diagnostic changed nothing on this computer.\n"));
    EXPECT_FALSE(sentText.contains("nothing was sent"));
    // The report as support reads it: the agent alice cannot look into is
    // seen running, the store double's local address is this build's test
    // host, and the application's four-number version is no address.
    const juce::var sent = juce::JSON::parse(report["diagnosticReport"]["diagnosticJson"].toString());
    const juce::var nexory = sent["sections"]["nexory"];
    EXPECT_TRUE(static_cast<bool>(nexory["agent"]["running"]));
    EXPECT_FALSE(static_cast<bool>(sent["sections"]["network"]["dns"]["localAddress"]));
    EXPECT_EQ(nexory["app"]["version"].toString(), "1.0.64.0");
    if (const auto* advice = sent["advice"].getArray(); advice != nullptr)
        for (const auto& item : *advice)
            for (const char* code : {"agent-stopped", "dns-local"}) EXPECT_NE(item["code"].toString(), code);

    // A new request with a picture picked in the open-file dialog.
    // Each page is built before the next click: under load a click that
    // comes first lands on the page before.
    click(116, 548);  // Back to Support
    ASSERT_TRUE(settled());
    click(1052, 449);  // Write to Harbelle
    ASSERT_TRUE(settled());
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
        thread = nth(supportState(*store)["threads"], 0);
        return thread.isObject();
    })) << "the request reaches the store";
    screenshot("request-sent");
    const auto request = nth(supportState(*store)["requests"], 1);
    EXPECT_EQ(request["kind"].toString(), "other");
    EXPECT_EQ(request["message"].toString(), "Nexory does not start after the update.");
    ASSERT_EQ(request["pictures"].size(), 1);
    EXPECT_EQ(request["pictures"][0]["type"].toString(), "image/png");

    // The team answers; the requests page shows the thread, the reply goes back.
    const std::string id = thread["id"].toString().toStdString();
    const int listed = reads(threadsPath);
    store->control("POST", "/support",
                   "{\"answer\": {\"id\": \"" + id + "\", \"body\": \"Please reinstall Nexory from the website.\"}}");
    click(116, 245);  // Back to Support
    // The answer comes with a reading of the list, which builds the page
    // again: a click before that is lost on the page it replaces. (A list
    // read moments ago is not read again: the wait is not a check.)
    (void)eventually([&] { return reads(threadsPath) > listed; }, 10s);
    ASSERT_TRUE(settled());
    const auto threadRead = [&, before = reads(std::string(threadsPath) + "/" + id)] {
        return reads(std::string(threadsPath) + "/" + id) > before;
    };
    click(1606, 323);  // View all
    // A click lost all the same is made again: on the requests page that
    // point is empty.
    if (!eventually(threadRead, 8s)) click(1606, 323);
    ASSERT_TRUE(settled()) << "the thread is read";
    screenshot("requests");
    click(834, 416);  // the reply box under the two messages
    type("Reinstalled, it starts again. Thank you.");
    key("ctrl+Return");
    const auto replied = [&] { return nth(supportState(*store)["threads"], 0)["messages"].size() == 3; };
    ASSERT_TRUE(eventually(replied)) << "the reply reaches the store";
    const auto messages = nth(supportState(*store)["threads"], 0)["messages"];
    EXPECT_EQ(messages[1]["from"].toString(), "harbelle");
    EXPECT_EQ(messages[2]["from"].toString(), "you");
    EXPECT_EQ(messages[2]["body"].toString(), "Reinstalled, it starts again. Thank you.");
    screenshot("replied");
}

// The store takes a new request but its answer is lost: "Try again" sends
// the same request under its key, and the store holds it once.
TEST_F(HelpProgramTest, ARequestWhoseAnswerWasLostIsSentAgainOnce) {
    ASSERT_NO_FATAL_FAILURE(signInAtFirstStart());
    store->control("POST", "/support", R"({"faults":[{"on":"request","kind":"answer-lost"}]})");
    ASSERT_TRUE(settled()) << "the home page is built";
    click(supportTabX, supportTabY);
    ASSERT_TRUE(settled()) << "the requests are read";
    click(1052, 449);  // Write to Harbelle
    ASSERT_TRUE(settled());
    click(944, 246);  // Nexory or other
    click(854, 370);  // the message box
    type("Nexory does not start after the update.");
    click(401, 482);  // Send
    ASSERT_TRUE(eventually([&] { return supportState(*store)["requests"].size() == 1; })) << "the store took it";
    // The message box keeps its blinking caret after the failed send, so the
    // window may never be quiet for long: wait for it, but the count of posts
    // below is what tells whether "Try again" was pressed and sent once more.
    (void)settled(8s);
    screenshot("answer-lost");
    click(413, 510);  // Try again, under the failure's line
    const auto posts = [&] {
        int n = 0;
        for (const auto& r : store->requests())
            n += r.method == "POST" && r.path.rfind("/api/v2/nexory/support/threads", 0) == 0 ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(eventually([&] { return posts() == 2; })) << "sent again";
    ASSERT_TRUE(settled());
    screenshot("sent-again");
    EXPECT_EQ(supportState(*store)["requests"].size(), 1) << "one request at the store";
    EXPECT_TRUE(nth(supportState(*store)["threads"], 0).isObject()) << "and its thread";
}

}  // namespace
