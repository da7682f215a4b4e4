/*
 * Gives each test a store double and an engine whose host is changed in three places: the agent
 * hook answers in-process with numbered tokens, log lines are gathered under a mutex, and the
 * pause is 1 ms. The engine works in background jobs, so a test sets faults, starts an action,
 * calls settle() and only then reads the engine's state. TearDown destroys the engine first and
 * then waits for its jobs, because the host's callbacks reach into members of this fixture.
 */
#pragma once
// The inbox engine against the store double over HTTPS, the agent's token
// step played by the host: one engine signed in as ada, the store's inbox
// and its faults at hand.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "app/support/application_host.h"
#include "app/support/inbox_engine.h"
#include "app/support/support_pictures.h"
#include "support/store_double.h"
#include "support/temp_machine.h"

namespace support_testing {

using namespace torva::nexory;
using namespace std::chrono_literals;

class InboxOverHttps : public testing_support::MachineTest {
protected:
    void SetUp() override {
        inbox::Engine::Host host = inbox::applicationHost([this] { return holder; });
        host.agent = [this](MessageType type, const std::atomic<bool>*) {
            Reply r;
            r.status = ReplyStatus::ok;
            r.affirmative = true;
            if (type == MessageType::supportToken) {
                // Numbered from support-token-1, so the counter also tells how many tokens a test
                // has used.
                const std::string token = "support-token-" + std::to_string(++tokens);
                r.payload.assign(token.begin(), token.end());
            }
            return r;
        };
        host.log = [this](const juce::String& line) {
            std::lock_guard lock(linesMutex);
            lines.add(line);
        };
        host.pauseMs = 1;
        engine = std::make_unique<inbox::Engine>(std::move(host));
        engine->accountRead("ada@example.test", "1.0.64");
    }

    void TearDown() override {
        engine.reset();
        // The job count is shared by all engines, so a job left over here would still be counted
        // in the next test.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (inbox::Engine::runningJobs.load() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    }

    // Collects until no job is left.
    void settle(std::chrono::milliseconds within = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + within;
        while (engine->busy() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
            engine->collect();
        }
        // A fatal assertion returns from settle() alone; after a timeout the calling test runs on.
        ASSERT_FALSE(engine->busy());
    }

    void support(const std::string& command) { store.control("POST", "/support", command); }
    void fault(const std::string& on, const std::string& kind, const std::string& extra = "") {
        // The extra text is raw JSON members without a leading comma: list, slow and "seconds":8
        // give {"faults":[{"on":"list","kind":"slow","seconds":8}]}.
        support(R"({"faults":[{"on":")" + on + R"(","kind":")" + kind + "\"" + (extra.empty() ? "" : "," + extra) + "}]}");
    }
    juce::var inboxOfStore() { return juce::JSON::parse(juce::String::fromUTF8(store.control("GET", "/support").c_str())); }

    std::string pictureFile(const std::string& name, const juce::Image& image, bool png) {
        const std::string path = "C:\\Users\\Public\\Pictures\\" + name;
        testing_support::writeHostFile(machine.host(path), ui::encodePicture(image, png, 0.9f));
        return path;
    }

    // Throws on an empty list, so settle an openList() first.
    juce::String firstId() { return engine->summaries.at(0).id; }

    testing_support::StoreDouble store;
    std::shared_ptr<supportsend::Token> holder = std::make_shared<supportsend::Token>();
    std::atomic<int> tokens{0};
    std::mutex linesMutex;
    juce::StringArray lines;
    // Declared last and so destroyed before the members its callbacks use.
    std::unique_ptr<inbox::Engine> engine;
};

}  // namespace support_testing
