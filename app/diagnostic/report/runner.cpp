/*
 * Hands one run to a detached thread and carries its result back to the message thread through a
 * State that both hold by shared_ptr. start replaces the State, takeFindings polls it and moves
 * the result into kept_, and reportFor builds its texts from kept_ alone. The lock covers finished
 * and result; state_ and kept_ have no lock and stay with the message thread.
 */
#include "app/diagnostic/report/runner.h"

#include <thread>

#include "app/diagnostic/report/report_preparation.h"

namespace torva::nexory::diagnostic {
namespace {

Result failedResult() {
    Result result;
    result.incomplete = true;
    return result;
}

void storeResult(Runner::State& state, Result result) {
    try {
        const std::lock_guard guard(state.lock);
        state.result = std::move(result);
    } catch (...) {
        // The first guard is already released by unwinding here, so taking the same non-recursive
        // mutex again does not deadlock.
        const std::lock_guard guard(state.lock);
        state.result = failedResult();
    }
}

bool sendable(const juce::String& text, const juce::String& json) {
    return text.isNotEmpty() && json.isNotEmpty() && text.getNumBytesAsUTF8() <= reportLimitBytes &&
           json.getNumBytesAsUTF8() <= reportLimitBytes;
}

}  // namespace

Runner::Runner(RunFunction run) : run_(std::move(run)) {}

Runner::~Runner() { stop(); }

void Runner::start(Options options) {
    stop();
    kept_.reset();
    if (!run_) return;
    // A fresh State for each run: a stopped run that is still finishing writes into its own old
    // State, not into the new one.
    auto state = std::make_shared<State>();
    state_ = state;
    options.progress = [state](const char* name) {
        const std::lock_guard guard(state->lock);
        if (!state->cancel.load()) state->finished.insert(name);
    };
    try {
        // Captures copies and the State, not this, since the thread may outlive the Runner.
        std::thread([state, run = run_, options = std::move(options)]() mutable {
            Result result;
            try {
                result = run(options, &state->cancel);
            } catch (...) {
                result = failedResult();
            }
            storeResult(*state, std::move(result));
        }).detach();
    } catch (...) {
        // No thread: the run ends at once, as a failed one.
        storeResult(*state, failedResult());
    }
}

void Runner::stop() {
    if (state_) state_->cancel = true;
    state_.reset();
}

std::optional<Findings> Runner::takeFindings() {
    if (!state_) return std::nullopt;
    {
        const std::lock_guard guard(state_->lock);
        // No result yet means the run is still going, and state_ stays for the next poll.
        if (!state_->result) return std::nullopt;
        kept_ = std::move(*state_->result);
        state_->result.reset();
    }
    state_.reset();
    return Findings{kept_->clientAdvice, kept_->incomplete, kept_->dawChoices};
}

std::set<std::string> Runner::finishedSections() const {
    if (!state_) return {};
    const std::lock_guard guard(state_->lock);
    return state_->finished;
}

std::optional<Runner::Report> Runner::reportFor(bool withFileNames, const std::string& inDaw, int language) {
    if (!kept_) return std::nullopt;
    if (!inDaw.empty() && kept_->render) {
        for (const auto& choice : kept_->dawChoices) {
            if (choice.id != inDaw) continue;
            const auto [text, json] = kept_->render(withFileNames, choice.name, language);
            // A rendering that is empty or too long falls through to the texts prepared earlier,
            // returned with rendered false.
            if (sendable(text, json)) return Report{text, json, true};
            break;
        }
    }
    const bool english = language == 1;
    const juce::String& text = withFileNames ? (english ? kept_->fileNamesTextEn : kept_->fileNamesTextFr)
                                             : (english ? kept_->textEn : kept_->textFr);
    const juce::String& json = withFileNames ? kept_->fileNamesJson : kept_->json;
    if (!sendable(text, json)) return std::nullopt;
    return Report{text, json, false};
}

}  // namespace torva::nexory::diagnostic
