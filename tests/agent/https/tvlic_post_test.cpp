#include "agent/https/tvlic_post.h"

#include <gtest/gtest.h>

#include "support/scripted_server.h"
#include "support/temp_machine.h"

namespace {

class PostWithTimeout : public testing_support::MachineTest {};

TEST_F(PostWithTimeout, APosterTakesTheEscapedForm) {
    auto config = tvlic::defaultConfig();
    juce::String seenBody;
    config.poster = [&](const juce::URL&, const juce::String& body) {
        seenBody = body;
        tvlic::HttpResponse r;
        r.status = 200;
        r.noAnswer = false;
        return r;
    };
    juce::StringPairArray form;
    form.set("a", "b c");
    EXPECT_EQ(tvlic::postWithTimeout(juce::URL("https://x.localtest/"), form, config).status, 200);
    EXPECT_EQ(seenBody, "a=b%20c");
}

TEST_F(PostWithTimeout, TheBuiltInTransportAnswersAndGivesUpAfterItsTotalTime) {
    testing_support::ScriptedServer server("store.nexory.localtest");
    server.setRoutes(R"({"/ok": [{"status": 200, "body": "fine"}], "/slow": [{"status": 200, "body": "late", "delay_ms": 3000}]})");
    auto config = tvlic::defaultConfig();
    config.totalTimeoutMs = 100;  // raised to 500
    juce::StringPairArray form;
    form.set("k", "v");
    const auto ok = tvlic::postWithTimeout(juce::URL("https://store.nexory.localtest/ok"), form, config);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, "fine");
    EXPECT_FALSE(ok.noAnswer);

    const auto start = std::chrono::steady_clock::now();
    const auto slow = tvlic::postWithTimeout(juce::URL("https://store.nexory.localtest/slow"), form, config);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(slow.timedOut);
    EXPECT_EQ(slow.status, 0);
    EXPECT_FALSE(slow.noAnswer);
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_GE(took, std::chrono::milliseconds(450));
}

}  // namespace
