#pragma once
// The account and catalogue reading through the agent: the queue of account
// requests, the one worker thread of a reading, and the reading it hands
// back. The main panel owns one; its timer drains the queue, it takes each
// reading when told the worker ended, and it answers the reader's calls
// through Host.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/core/version_gate.h"
#include "app/store/catalogue/account_reading.h"

namespace torva::nexory {

class BetaChoices;

class AccountReader {
public:
    // What the panel does around a reading, on the message thread.
    class Host {
    public:
        virtual ~Host() = default;
        // The incident trail notes "login", "logout" or "sync".
        virtual void noteIncident(const char* word) = 0;
        // A full reading started: the panel rebuilds its children, marks its
        // session as reading, asks the shell to show its page again, and the
        // console's status line says it is checking.
        virtual void readingStarted() = 0;
        // No worker could be started: nothing runs and the payload is gone;
        // the panel tells the user and plans the next try.
        virtual void readingNotStarted(bool quiet) = 0;
        // A reading's worker has ended: its reading can be taken now rather
        // than at the panel's next tick.
        virtual void readingHanded() {}
        // A full reading's first answer says an account is signed in; its
        // catalogue is being read.
        virtual void accountAnswered() {}
    };

    using AgentCall = std::function<Reply(MessageType, std::vector<std::uint8_t>, int deadlineMs, const std::atomic<bool>*)>;

    // The reader's outside world; tests replace any part.
    struct Options {
        AgentCall agent;                  // empty: the agent, over one connection per reading
        int deadlineMs = 60000;           // of every agent request
        // The pause before a retry: 1000 ms in 40 ms steps; false when cancelled.
        std::function<bool(const std::atomic<bool>& cancel)> waitBeforeRetry;
        // Starts a worker; throws std::system_error when no thread can be made.
        std::function<std::thread(std::function<void()>)> startThread;
        juce::String downloadOrigin;      // the download server's origin setting when empty
        std::function<bool()> english;    // the interface speaks English
        BetaChoices* choices = nullptr;   // the process's beta choices when null
        // On the worker, once a full reading's catalogue is read and before
        // its closing status check: what can be started from it while the
        // reading is handed over (the home page's featured cover read from
        // disk). Nothing when empty.
        std::function<void(const AccountReading&)> catalogueRead;
    };

    // A seam only tests use: the default options (the panel passes its own).
    // A seam only tests use: above zero, every reading waits this long for
    // each agent answer instead of its options' deadline, so a silent agent
    // is said within seconds.
    static std::atomic<int>& deadlineSeam();
    // A seam only tests use: the connections to the agent the last reading
    // handed over opened.
    static std::atomic<int>& connectionsSeam();

    // A seam only tests use: the program always hands its options.
    explicit AccountReader(Host& host);
    AccountReader(Host& host, Options options);
    ~AccountReader();  // close()
    AccountReader(const AccountReader&) = delete;
    AccountReader& operator=(const AccountReader&) = delete;

    // Starts a full reading for the request, or queues it while one runs
    // (a second request of a queued type, and anything after a sign-out, is
    // dropped; a sign-out drops whatever waited).
    void submit(MessageType type, std::vector<std::uint8_t> payload);

    // Starts a quiet re-read (account status, then the catalogue, touching
    // neither the console nor the incident trail). False when a reading runs
    // or no worker could be started.
    bool startQuietRead();

    // The timer's step: with no reading running, the first queued request is
    // submitted. True when one was.
    bool drainQueue();

    // The finished reading, once: joins its worker and clears the running flag.
    std::optional<AccountReading> take();

    bool running() const { return running_; }
    std::size_t queued() const { return queue_.size(); }
    // A seam only tests use: the features the last hello announced.
    const AgentFeatures& features() const;

    // Cancels the reading, zeroes and drops the queue, joins the worker.
    void close();

    struct Shared;  // what the worker reaches: cancel flag, features, pending slot (defined with the worker)

private:
    void stopQueue();
    bool start(std::function<void()> body);

    Host& host_;
    std::shared_ptr<Shared> shared_;
    std::deque<QueuedRequest> queue_;
    std::thread worker_;
    bool running_ = false;
};

}  // namespace torva::nexory
