/*
 * Replaces what surrounds a NexoryPanel with fields a test can set and read. PanelRig builds a
 * PanelParts whose callbacks point back at the rig, so a new clock, display or script takes effect
 * at the panel's next call. Requests reach ScriptedAgent, which logs them under its mutex and then
 * runs the script. Answers come back through the message loop, so a test calls settle() after a
 * request and before its checks.
 */
#pragma once
// A main panel over a scripted agent: every request recorded and answered
// by the test's script on the reader's worker, a wall clock the test moves,
// a display of the test's size, and the program's services recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "app/look/language.h"
#include "app/look/theme_palettes.h"
#include "app/panel/nexory_panel.h"
#include "common/tvrc/tvrc_payloads.h"
#include "tests/app/look/gui_environment.h"

namespace panel_testing {

using namespace torva::nexory;
using Bytes = std::vector<std::uint8_t>;

inline Reply answer(ReplyStatus status, const char* code = "") {
    Reply r;
    r.status = status;
    r.code = code;
    r.agentVersion = "1.0.64";
    return r;
}

inline Reply signedIn(const char* account = "ada@example.test") {
    Reply r = answer(ReplyStatus::ok);
    r.affirmative = true;
    r.account = account;
    return r;
}

// One catalogue page of a product "p1", the last page.
inline Reply cataloguePage() {
    // The page is split in two: code lists the product ids with next at -1 for the last page, and
    // payload holds the product facts as JSON bytes.
    Reply r = signedIn();
    r.code = R"({"products": ["p1"], "next": -1})";
    const std::string facts = R"({"available": true, "products": [{"productId": "p1", "name": "P One", "inLibrary": true}]})";
    r.payload.assign(facts.begin(), facts.end());
    return r;
}

struct Call {
    MessageType type;
    Bytes payload;
};

class ScriptedAgent {
public:
    // Answers by message type; the account state the test sets.
    bool signedInNow = false;
    // The default script captures this, so it is tied to this one object; the mutex member already
    // keeps the agent from being copied.
    std::function<Reply(const Call&)> script = [this](const Call& c) { return standard(c); };

    // signedInNow carries over between calls: a good login sets it, a logout clears it, and the
    // default branch answers from it. A catalogue query gets its page whatever the state.
    Reply standard(const Call& c) {
        switch (c.type) {
            case MessageType::accountLogin: {
                std::string email, password;
                // A payload of exactly 133 bytes starting with 0xFF is accepted without decoding.
                // Any other has to decode and carry the password "right"; the e-mail is not
                // compared.
                const bool code = c.payload.size() == 133 && c.payload[0] == 0xFF;
                if (code || (tvrc::decodeLogin(c.payload, email, password) && password == "right")) {
                    signedInNow = true;
                    return signedIn();
                }
                return answer(ReplyStatus::needsLogin, "ACCOUNT_BAD_CREDENTIALS");
            }
            case MessageType::accountLogout: signedInNow = false; return answer(ReplyStatus::needsLogin);
            case MessageType::catalogQuery: return cataloguePage();
            default: return signedInNow ? signedIn() : answer(ReplyStatus::needsLogin);
        }
    }

    AccountReader::AgentCall call() {
        return [this](MessageType type, Bytes payload, int, const std::atomic<bool>*) {
            std::function<Reply(const Call&)> answerWith;
            {
                std::lock_guard lock(mutex);
                calls.push_back({type, payload});
                // The script is copied under the lock and run outside it, so a script that blocks
                // or calls types() or all() does not deadlock.
                answerWith = script;
            }
            return answerWith(Call{type, payload});
        };
    }
    std::vector<MessageType> types() {
        std::lock_guard lock(mutex);
        std::vector<MessageType> out;
        for (const auto& c : calls) out.push_back(c.type);
        return out;
    }
    // Returns a copy, so a test can go through it while the worker adds calls.
    std::vector<Call> all() {
        std::lock_guard lock(mutex);
        return calls;
    }
    void forget() {
        std::lock_guard lock(mutex);
        calls.clear();
    }

private:
    std::mutex mutex;
    std::vector<Call> calls;
};

struct PanelRig {
    ScriptedAgent agent;
    std::int64_t clock = 1700000000000;
    juce::Rectangle<int> display{0, 0, 1920, 1080};
    int agentStarts = 0;
    std::string agentStartText = "Agent Nexory démarré. Vérification…";
    std::vector<std::string> incidents;
    std::vector<appearance::Language> languages;
    std::vector<juce::String> linksOpened;
    std::vector<std::string> connectAddresses;
    std::unique_ptr<NexoryPanel> panel;

    PanelParts parts() {
        PanelParts p;
        p.reader.agent = agent.call();
        // Retries follow at once instead of waiting.
        p.reader.waitBeforeRetry = [](const std::atomic<bool>&) { return true; };
        p.startAgentService = [this] {
            ++agentStarts;
            return agentStartText;
        };
        p.openLink = [this](const juce::String& a) {
            linksOpened.push_back(a);
            return true;
        };
        p.languageChosen = [this](appearance::Language l) { languages.push_back(l); };
        p.incidentNote = [this](std::string_view w) { incidents.emplace_back(w); };
        p.zoomFactor = [](int, float) { return 1.0f; };
        p.browserOpener = [this](const std::string& address) {
            connectAddresses.push_back(address);
            return true;
        };
        p.displayArea = [this](juce::Rectangle<int>) { return std::optional<juce::Rectangle<int>>(display); };
        p.foreground = [] { return true; };
        p.clock = [this] { return clock; };
        // Always 0, so that whatever the panel draws at random is the same in each run.
        p.random = [](std::int64_t) { return 0; };
        p.agentStartPauseMs = 10;
        return p;
    }

    // With build false, the test sets its fields first and calls make() itself; languageToChoose
    // is then ignored here and has to be given to make().
    explicit PanelRig(bool build = true, bool languageToChoose = false) {
        look_tests::startGui();
        if (build) make(languageToChoose);
    }
    ~PanelRig() {
        // The panel goes while the fields its callbacks use still exist, and the short pump lets
        // messages left in the queue run out.
        panel.reset();
        look_tests::pump(5);
    }

    void make(bool languageToChoose = false) {
        PanelParts p = parts();
        p.languageToChoose = languageToChoose;
        // The new panel is built before the assignment destroys an old one. A test that wants only
        // one alive resets the panel first.
        panel = std::make_unique<NexoryPanel>(std::move(p));
    }

    // Runs the message loop until no reading runs and the last one was
    // applied.
    void settle(std::chrono::milliseconds within = std::chrono::milliseconds(5000)) {
        const auto end = std::chrono::steady_clock::now() + within;
        // This first pump gives a request just posted time to start before busy() is asked. Past
        // the deadline settle() returns without failing, so the test's own checks must notice.
        look_tests::pump(20);
        while ((panel->busy()) && std::chrono::steady_clock::now() < end) look_tests::pump(10);
        look_tests::pump(100);
    }

    // Signed out, the console showing its methods.
    void toConsole() {
        // Signed out only while the script says so: the standard one answers needsLogin until
        // signedInNow is set.
        panel->refreshAccountOnce();
        settle();
    }
};

}  // namespace panel_testing
