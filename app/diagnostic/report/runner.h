#pragma once
// Runs one diagnostic at a time off the message thread, for the help
// screens: start hands the options to a detached thread; the help state
// polls the finished sections and the findings from its timer; stop forgets
// the run at once (its thread ends on its own and its result is dropped).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <juce_core/juce_core.h>

#include "app/diagnostic/advice/client_advice.h"
#include "app/diagnostic/base/options.h"
#include "app/diagnostic/report/result.h"

namespace torva::nexory::diagnostic {

class Runner {
public:
    using RunFunction = std::function<Result(const Options&, const std::atomic<bool>*)>;

    // Shared between the runner and the run's thread.
    struct State {
        std::atomic<bool> cancel{false};
        std::mutex lock;  // guards finished and result
        std::set<std::string> finished;
        std::optional<Result> result;
    };

    // The texts that go with a support request.
    struct Report {
        juce::String text;  // in the language asked for
        juce::String json;
        bool rendered = false;  // rendered again with the client's DAW
    };

    explicit Runner(RunFunction run);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Message thread only, like everything below.
    void start(Options options);
    void stop();
    // Forgets the kept result (a request that carried it was sent, or the
    // account changed).
    void dropResult() { kept_.reset(); }

    // The findings once the run has ended; its result is then kept for
    // reportFor and the runner is idle again.
    std::optional<Findings> takeFindings();
    std::set<std::string> finishedSections() const;
    // The report of the kept result in the language (0 French, 1 English)
    // of the user who sends it, rendered again with the DAW when `inDaw` is
    // the id of one of its DAW choices; nothing when the texts are empty or
    // over the limit.
    std::optional<Report> reportFor(bool withFileNames, const std::string& inDaw, int language);

private:
    RunFunction run_;
    std::shared_ptr<State> state_;
    std::optional<Result> kept_;
};

}  // namespace torva::nexory::diagnostic
