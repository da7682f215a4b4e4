#pragma once
// The help flow's services filled by a test: diagnostics that give a
// result the test chose (optionally held until cancelled), a send service
// that records each draft and answers what the test queued, links that
// open or not, and the log lines; plus an inbox that does no work.
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "app/diagnostic/report/result.h"
#include "app/look/spoken.h"
#include "app/support/help_services.h"
#include "app/support/help_state.h"
#include "app/support/inbox.h"
#include "tests/app/look/gui_environment.h"

namespace help_testing {

using namespace torva::nexory;

struct Recorded {
    std::mutex mutex;
    std::vector<supportsend::Draft> drafts;
    std::deque<supportsend::Result> answers;  // one per send; "sent" no. 4812 when none is left
    std::vector<diagnostic::Options> runs;
    diagnostic::Result result;
    std::atomic<bool> holdRuns{false};
    juce::StringArray opened;  // "target|arguments"
    juce::StringArray copied;
    juce::StringArray logged;
    bool opens = true;
    bool copies = true;
    std::string agentLogText = "agent log";
};

// A result with a report of both variants and the tips given.
inline diagnostic::Result resultWith(std::vector<diagnostic::ClientAdvice> tips, bool incomplete = false) {
    diagnostic::Result result;
    result.clientAdvice = std::move(tips);
    result.incomplete = incomplete;
    result.textFr = "rapport";
    result.json = "{}";
    result.fileNamesTextFr = "rapport avec noms";
    result.fileNamesJson = "{\"names\":1}";
    return result;
}

inline diagnostic::ClientAdvice tip(int code, std::string productId = {}, std::string name = {}) {
    diagnostic::ClientAdvice advice;
    advice.code = code;
    advice.productId = std::move(productId);
    advice.product = std::move(name);
    return advice;
}

class Services {
public:
    Services() : record(std::make_shared<Recorded>()) {
        look_tests::startGui();
        auto& s = help::services();
        s = {};
        auto r = record;
        s.openLink = [r](const juce::String& target, const juce::String& arguments) {
            r->opened.add(target + "|" + arguments);
            return r->opens;
        };
        s.copyText = [r](const juce::String& text) {
            r->copied.add(text);
            return r->copies;
        };
        s.log = [r](const juce::String& line) { r->logged.add(line); };
        s.diagnosticOptions = [] {
            diagnostic::Options options;
            options.nexoryVersion = "1.0.64";
            return options;
        };
        s.runDiagnostic = [r](const diagnostic::Options& options, const std::atomic<bool>* cancel) {
            {
                const std::lock_guard guard(r->mutex);
                r->runs.push_back(options);
            }
            while (r->holdRuns.load() && (cancel == nullptr || !cancel->load())) juce::Thread::sleep(1);
            const std::lock_guard guard(r->mutex);
            return r->result;
        };
        s.sendRequest = [r](const supportsend::Draft& draft, supportsend::Token&, const help::SendProgress& progress,
                            const std::atomic<bool>*) {
            if (progress) progress(supportsend::Stage::sending, 0.5f);
            const std::lock_guard guard(r->mutex);
            r->drafts.push_back(draft);
            if (r->answers.empty()) return supportsend::Result{supportsend::sent, 4812, {}, 0, "sent"};
            auto answer = r->answers.front();
            r->answers.pop_front();
            return answer;
        };
        s.agentLog = [r] { return r->agentLogText; };
    }
    ~Services() {
        record->holdRuns = false;
        help::services() = {};
    }

    std::size_t drafts() {
        const std::lock_guard guard(record->mutex);
        return record->drafts.size();
    }
    supportsend::Draft lastDraft() {
        const std::lock_guard guard(record->mutex);
        return record->drafts.back();
    }
    diagnostic::Options lastRun() {
        const std::lock_guard guard(record->mutex);
        return record->runs.back();
    }
    void answer(supportsend::Result result) {
        const std::lock_guard guard(record->mutex);
        record->answers.push_back(std::move(result));
    }
    void resultIs(diagnostic::Result result) {
        const std::lock_guard guard(record->mutex);
        record->result = std::move(result);
    }

    std::shared_ptr<Recorded> record;
};

// What screen readers find of the painted texts among the component's
// children (the spoken layer's parts that show), in child order.
inline juce::StringArray spokenTexts(juce::Component& component) {
    juce::StringArray texts;
    for (auto* child : component.getChildren())
        if (auto* spoken = dynamic_cast<ui::Spoken*>(child); spoken != nullptr && child->isVisible())
            texts.add(spoken->createAccessibilityHandler()->getTitle());
    return texts;
}

// Runs the message loop until the condition holds (at most about 3 s).
template <typename Condition>
bool pumpUntil(Condition condition) {
    for (int i = 0; i < 300 && !condition(); ++i) look_tests::pump(10);
    return condition();
}

// A diagnostic run to its result.
inline bool runToResult(ui::HelpState& state, Services& services, diagnostic::Result result, bool keep = false) {
    services.resultIs(std::move(result));
    if (keep)
        state.run(true);
    else
        state.startAllPlugins();
    return pumpUntil([&] { return state.phase == ui::HelpState::result; });
}

// A send to its end.
inline bool sendAndWait(ui::HelpState& state, const juce::String& productId = {}, const juce::String& version = {}) {
    state.send(productId, version);
    return pumpUntil([&] { return state.sending == nullptr; });
}

// An inbox whose state is what a test puts in it.
class QuietInbox : public inbox::Inbox {
public:
    std::int64_t clock = 1700000000000;
    bool accountAllowed = true;
    juce::StringArray calls;
    std::int64_t now() override { return clock; }
    bool accountCheck(const juce::String&) override { return accountAllowed; }
    void startList() override { calls.add("list"); }
    void startThread(const juce::String& id) override { calls.add("thread " + id); }
    void startReply(const juce::String& id, const inbox::Outgoing&) override { calls.add("reply " + id); }
    void startWrite(supportsend::Draft draft) override { calls.add("write " + juce::String(draft.kind) + " " + juce::String(draft.productId)); }
    void startPicture(const juce::String& key, int number, const juce::Image&) override {
        calls.add("picture " + key + " " + juce::String(number));
    }
    void startPicture(const juce::String& key, int number, const std::string& file) override {
        calls.add("picture " + key + " " + juce::String(number) + " " + juce::String(file));
    }
    void cancelAll() override {}
    inbox::ReadMarks readMarks(const juce::String&) override { return {}; }
    bool writeMarks(const juce::String&) override { return true; }
    void timerCallback() override {}
};

}  // namespace help_testing
