#pragma once
// The help request in progress in the main window: it runs the read-only
// diagnostic, keeps its advice for the help screens, holds the user's
// message, choices and outcomes, and sends the request with the report on a
// thread of its own. A 20 ms tick on the message thread collects the
// diagnostic's progress and the send's. One instance per shell; the help
// page, the help card, the help notice, the main panel and the shell all
// work on it. Everything here is used on the message thread only.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "app/diagnostic/advice/client_advice.h"
#include "app/diagnostic/report/runner.h"
#include "app/diagnostic/base/agent_facts.h"
#include "app/support/send_result.h"
#include "app/support/support_token.h"

namespace torva::nexory::inbox {
class Inbox;
}

namespace torva::nexory::ui {

// The installed products the help form's plug-in chooser offers.
struct HelpPlugins {
    struct Entry {
        juce::String productId;
        juce::String label;
        juce::String coverPath;
    };
    bool ready = false;
    std::vector<Entry> products;
};

class HelpState : public juce::Timer {
    // The run service the runner's thread calls; set before each start.
    // Declared first: the runner's run function holds it.
    struct RunService {
        std::mutex mutex;
        std::function<diagnostic::Result(const diagnostic::Options&, const std::atomic<bool>*)> run;
    };
    std::shared_ptr<RunService> runService_ = std::make_shared<RunService>();

public:
    enum Phase : int { before = 0, running = 1, result = 2, sent = 3 };

    // What the diagnostic is about: choice 1 one plug-in, 2 all plug-ins,
    // anything else something else; the product's key and catalogue id.
    struct Subject {
        int choice = 0;
        std::string product;
        std::string productId;
    };

    // The plug-in the message is about; kind 1 when one is chosen.
    struct About {
        int kind = 0;
        std::string productId;
        std::string name;
    };

    class Listener {
    public:
        virtual ~Listener() = default;
        // `rebuild`: the help screens must be built again; otherwise a
        // relayout and repaint of the current one is enough.
        virtual void helpChanged(bool rebuild) = 0;
        // The stage or the fraction of the send in flight moved.
        virtual void helpProgressed() {}
    };

    // Shared by the message thread and one send thread.
    struct Sending {
        std::atomic<bool> cancel{false};
        std::atomic<int> stage{0};
        std::atomic<float> progress{0.0f};
        std::mutex mutex;  // guards result
        std::optional<supportsend::Result> result;
    };

    // Send threads that have not stored their result yet; the shutdown waits for them.
    static std::atomic<int> sendsInFlight;

    using Millis = std::function<std::uint32_t()>;

    // `millis`: the system's millisecond counter when empty; `tokenClock`
    // the token holder's clock.
    explicit HelpState(Millis millis = {}, supportsend::Token::Clock tokenClock = {});
    ~HelpState() override;
    HelpState(const HelpState&) = delete;
    HelpState& operator=(const HelpState&) = delete;

    Phase phase = before;
    diagnostic::Findings advice;
    std::optional<diagnostic::ClientAdvice> fixedTip;
    std::set<std::pair<int, std::string>> acted;
    // Set by the account reader: the agent answered, and an answer came at all.
    bool agentPresent = false;
    bool agentKnown = false;
    juce::String latestVersion;
    juce::String installerPage;
    std::int64_t lastUpdateCheck = -1;  // seconds since 1970
    std::function<diagnostic::AgentFacts()> agentFacts;
    std::function<HelpPlugins()> helpPlugins;
    std::function<void(const diagnostic::Findings&)> adviceHook;
    // The usage action recorder: action, outcome, duration.
    std::function<void(const std::string&, const std::string&, long long)> usageAction;
    // Where the pictures attached under the key "help" are held; the
    // process's inbox engine when empty.
    std::function<inbox::Inbox*()> pictureInbox;
    Subject subject;
    About about;
    std::string daw;
    std::function<bool()> restartAgent;
    juce::TextEditor message;
    juce::String failedLink;
    bool messageCopied = false;
    bool messageCopyFailed = false;
    bool linkCopied = false;
    bool settingsFailed = false;
    bool detailsOpen = false;
    bool keepProjectNames = false;
    bool withoutDiagnostic = false;
    bool tooShort = false;
    bool picturesPending = false;
    std::optional<supportsend::Result> lastError;
    juce::String announced;
    int requestNumber = 0;
    int stage = 0;
    float progress = 0.0f;
    bool diagnosticAttached = false;
    diagnostic::Runner runner;
    std::set<std::string> sectionsDone;
    std::vector<diagnostic::ClientAdvice> previousTips;
    std::shared_ptr<Sending> sending;
    std::shared_ptr<supportsend::Token> token;
    std::string requestKey;
    std::string diagnosticKey;
    juce::String keyedMessage;
    std::uint32_t closedAt = 0;
    std::uint32_t retryUntil = 0;

    // No send in flight and no diagnostic running.
    bool idle() const;
    bool diagnosticRunning() const;

    void run(bool keep);
    void start(Subject what);
    void startAllPlugins();
    void stop();
    void finish();
    void clear();
    void send(const juce::String& productId, const juce::String& pluginVersion);
    void giveUp();
    void setAbout(About chosen);
    bool open(const juce::String& address, const char* label);
    bool canSend(const juce::String& agentVersion) const;
    int retryMinutes() const;
    bool reportAvailable();
    bool isActed(const diagnostic::ClientAdvice& tip) const;
    void markActed(const diagnostic::ClientAdvice& tip);
    void tell(bool rebuild);
    // Copies failedLink to the clipboard (the notice's and the card's button).
    void copyLink();
    // Every member back to its start, for another account: the send in
    // flight given up, a new token holder, the runner stopped and emptied.
    void reset();

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    void timerCallback() override;

private:
    std::uint32_t now() const;
    inbox::Inbox* inboxOfPictures() const;
    // The plug-in a run about one product is about, when it is one the
    // report may name; none otherwise.
    About aboutSubject() const;
    void collectSend();
    void edited();

    Millis millis_;
    supportsend::Token::Clock tokenClock_;
    juce::ListenerList<Listener> listeners_;
};

}  // namespace torva::nexory::ui
