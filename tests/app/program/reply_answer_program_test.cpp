// A support reply the store takes, answered with bytes that are no HTTP
// answer, in the program as it is composed (the real agent for the support
// token, the store double over HTTPS): the thread is read again and says
// the reply went; when the thread cannot be read either, the user is told
// the reply may have gone and keeps it. Never "Not sent" for a reply the
// store holds.
#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/shell/shell.h"
#include "app/support/inbox_engine.h"
#include "app/support/support_widgets.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;
using ui::Text;

const char* const threadId = "3f2a9c4e-1b7d-4e8a-9c0f-2d6b8e4a1c57";

class ReplyAnswerProgramTest : public program_tests::InProgramTest {
protected:
    juce::var thread() {
        const juce::var inbox = juce::JSON::parse(juce::String(storeControl("GET", "/support")));
        const auto* threads = inbox["threads"].getArray();
        return threads != nullptr && !threads->isEmpty() ? threads->getFirst() : juce::var();
    }
    int messagesFromHer(const juce::String& body) {
        int n = 0;
        const juce::var held = thread();
        if (const auto* messages = held["messages"].getArray())
            for (const auto& m : *messages) n += m["from"].toString() == "you" && m["body"].toString() == body;
        return n;
    }
    int threadReadsAtTheStore() {
        const juce::var requests = juce::JSON::parse(juce::String(storeControl("GET", "/requests")));
        int n = 0;
        if (const auto* list = requests.getArray())
            for (const auto& r : *list)
                n += r["method"].toString() == "GET" &&
                     r["path"].toString() == juce::String("/api/v2/nexory/support/threads/") + threadId;
        return n;
    }
};

TEST_F(ReplyAnswerProgramTest, AReplyWhoseAnswerCannotBeReadIsNeverSaidNotSent) {
    if (ranInside()) return;
    signInWithOneAnsweredThread(threadId);
    ASSERT_FALSE(HasFatalFailure());
    auto& box = *inbox::engineHolder();
    shell().show(ui::Page::requests, threadId);
    ASSERT_TRUE(pumpUntil([&] { return box.loads[threadId].state == 2; }, 20000))
        << "the thread is read: state " << box.loads[threadId].state << ", failure " << box.loads[threadId].failure
        << ", list " << box.listState << "\n"
        << machineText("C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log");

    const struct {
        const char* name;
        const char* body;
        const char* threadFault;  // the thread read again meets it, or nothing
        bool sent;
    } cases[] = {
        {"the thread read again shows the reply", "512 samples, in REAPER.", nullptr, true},
        {"the thread cannot be read either", "And 256 samples too.", "server-error", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string faults = R"({"on": "reply", "kind": "answer-unreadable"})";
        if (c.threadFault != nullptr) faults += std::string(R"(, {"on": "thread", "kind": ")") + c.threadFault + "\"}";
        storeControl("POST", "/support", "{\"faults\": [" + faults + "]}");
        const int readsBefore = threadReadsAtTheStore();
        box.setDraft(threadId, c.body);
        ASSERT_EQ(box.reply(threadId), inbox::accepted);
        ASSERT_TRUE(pumpUntil([&] { return box.outgoingFor(threadId) == nullptr || !box.outgoingFor(threadId)->active; },
                              30000))
            << "the reply came to an end";
        EXPECT_EQ(messagesFromHer(c.body), 1) << "the store took it once";
        EXPECT_GT(threadReadsAtTheStore(), readsBefore) << "the thread is read again";
        const auto* left = box.outgoingFor(threadId);
        if (c.sent) {
            EXPECT_EQ(left, nullptr) << "said: " << ui::support::failureText(left->failure, left->minutes);
            continue;
        }
        ASSERT_NE(left, nullptr) << "the reply stays with her";
        EXPECT_EQ(left->text, c.body);
        const juce::String said = ui::support::failureText(left->failure, left->minutes);
        EXPECT_EQ(said, ui::text(Text::requestsMaybeSent));
        EXPECT_NE(said, ui::text(Text::requestsNotSent));
        box.editFailed(threadId);
        EXPECT_EQ(box.draft(threadId), c.body) << "back in her reply box";
    }
}

}  // namespace
