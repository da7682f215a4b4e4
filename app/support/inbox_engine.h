#pragma once
// The working inbox: every exchange with the store's support API and every
// picture preparation runs as a job on a detached thread of its own; a
// 20 ms timer on the message thread collects finished jobs into the model.
// Everything the engine needs from the application comes in one Host record,
// so tests run it with substitute services.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/support_answer.h"
#include "app/core/support_http.h"
#include "app/support/inbox.h"
#include "app/support/support_pictures.h"
#include "app/support/support_token.h"
#include "common/tvrc/tvrc_types.h"

namespace torva::nexory::inbox {

class Engine : public Inbox {
public:
    struct Host {
        std::function<Reply(MessageType, const std::atomic<bool>*)> agent;
        std::function<supportsend::Answer(const supporthttp::Request&, const supporthttp::Progress&,
                                          const std::atomic<bool>*)>
            fetch;
        std::function<std::string()> origin;
        std::function<std::shared_ptr<supportsend::Token>()> tokenHolder;
        // The read-marks file, a Windows path on this machine.
        std::function<std::string()> marksFile;
        std::function<void(const juce::String&)> log;
        std::function<bool(const juce::String&)> accountCheck;
        std::function<std::string()> language;
        std::function<std::string()> osName;
        std::function<std::string()> appVersion;
        std::function<std::int64_t()> now;
        std::int32_t pauseMs = 40;

        // Ten steps of pauseMs, false as soon as the flag is seen set.
        bool pause(const std::atomic<bool>* cancel) const;
    };

    struct Job {
        std::atomic<bool> cancel{false};
        std::atomic<float> progress{-1.0f};
        juce::String key;  // the thread id of a reply job
        std::mutex mutex;  // guards result
        std::function<void(Engine&)> result;
    };

    using Completion = std::function<void(Engine&)>;

    // Jobs registered whose threads have not stored their completion yet.
    static std::atomic<int> runningJobs;

    explicit Engine(Host host);
    ~Engine() override;

    void timerCallback() override;
    std::int64_t now() override;
    bool accountCheck(const juce::String& version) override;
    void startList() override;
    void startThread(const juce::String& id) override;
    void startReply(const juce::String& id, const Outgoing& reply) override;
    void startWrite(supportsend::Draft draft) override;
    void startPicture(const juce::String& key, int number, const juce::Image& image) override;
    void startPicture(const juce::String& key, int number, const std::string& file) override;
    void cancelAll() override;
    ReadMarks readMarks(const juce::String& owner) override;
    bool writeMarks(const juce::String& text) override;
    void collect() override;
    bool busy() override;

    // One line to the host's log; empty lines are dropped.
    void log(const juce::String& line) const;
    const std::shared_ptr<const Host>& host() const { return host_; }

    // The POST of a reply or a new request, its upload fraction stored into
    // the job's progress.
    static supportsend::Answer post(const Host& host, const std::string& path, const std::string& token,
                                    const supportsend::Body& body, Job& job, std::uint64_t answerLimit);

private:
    template <typename Body>
    void run(const char* name, Body&& body, const juce::String& key = {});

    static Completion finishPicture(const juce::String& key, int number, supportimage::Made made);
    std::shared_ptr<supportsend::Token> holder() const;

    std::shared_ptr<const Host> host_;
    std::vector<std::shared_ptr<Job>> jobs_;
    bool marksWriteFailed_ = false;
};

// The one engine of the process, set at start-up and let go at shutdown.
std::shared_ptr<Engine>& engineHolder();

}  // namespace torva::nexory::inbox
