#pragma once
// The application's side of the usage statistics: it owns the sender for
// the run, fills the process-wide usage hooks, runs the minute tick, asks
// the usage question when it is due and records the answers. Message thread
// only; what it needs of the application comes in as functions, so tests
// give their own clock, window, panel and notices.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "app/reports/usage/usage_question.h"
#include "app/reports/usage/usage_sender.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory::usage {

// What the question needs of the main panel that hosts it.
class QuestionPanel {
public:
    virtual ~QuestionPanel() = default;
    // No theme or language choice of the first start is open, and the
    // agent's answer about the account has been applied and says signed in.
    virtual bool usageQuestionAllowed() const = 0;
    virtual bool usageQuestionShown() const = 0;
    virtual bool migrationShown() const = 0;
    // At most four rows, in the order of the installed products.
    virtual std::vector<ui::UsageQuestionPlugin> usagePlugins() const = 0;
    virtual void askUsage(std::vector<ui::UsageQuestionPlugin> plugins, std::function<void(bool)> answer,
                          std::function<void()> privacyLink) = 0;
    // Takes the question away without an answer.
    virtual void dropUsageQuestion() = 0;
    // Runs the function after the panel's next layout (once per panel).
    virtual void checkUsageAfterLayout(std::function<void()> check) = 0;
    // The account and catalogue snapshot the inventory is read from; null
    // while there is none.
    virtual const ui::Session* usageSession() const = 0;
};

struct StatisticsHost {
    std::string dataFolder;     // the per-user data folder, beside "appearance.json"
    std::string privacyFolder;  // "Privacy" in the local data folder; empty when unknown
    std::string serverBase;     // "https://" and the store's host
    std::function<void(const std::string&)> log;
    std::function<bool()> inService;              // the appearance option "usage.accepted"
    std::function<bool()> english;                // the interface speaks English
    std::function<std::int64_t()> nowMs;          // wall clock
    std::function<std::string()> displayLanguage;  // the system's first preferred UI language ("fr-FR")
    std::function<std::string()> osVersion;
    std::function<std::string()> systemArch;      // "arm64" or "x64"
    std::function<juce::String()> profileFolder;  // the user's profile, for the copies installed for the user alone
    std::function<bool()> windowExists;
    std::function<bool()> windowVisible;          // on the desktop, visible, not minimised
    std::function<QuestionPanel*()> panel;        // null without a panel that hosts the question
    std::function<void(int title, int message)> showNotice;
    std::function<void(const juce::String& address, const char* purpose)> openLink;
    std::function<void(std::function<void()>)> post;  // to the message thread
    AgentLine agent;
    // Tests: the random source and the HTTPS client of the sender.
    std::function<std::int64_t(std::int64_t)> random;
    std::function<supportsend::Answer(const supporthttp::Request&, const std::atomic<bool>*)> https;
};

class Statistics {
public:
    explicit Statistics(StatisticsHost host);
    ~Statistics();
    Statistics(const Statistics&) = delete;
    Statistics& operator=(const Statistics&) = delete;

    // A new sender in place of the former one (which then shuts down), the
    // hooks filled, the in-service state and words versions handed over.
    void start();
    // The minute tick.
    void tick();
    // Empties the hooks and shuts the sender down (its days through the journal).
    void stop();

    void askIfDue(const juce::String& product = {});
    void askAgain();
    // An answer for the account (empty: the signed-in one); a failure shows its notice.
    void recordAnswer(bool yes, const std::string& account);
    // The answer function of a question shown now: it keeps the account of
    // this moment, and a yes counts this run's launch.
    std::function<void(bool)> answerFunction();
    void countLaunch(std::int64_t now);
    // The sign-in hook: the account text of the account reading (empty when
    // nobody is signed in) and the agent's version.
    void accountSeen(const juce::String& accountText, const std::string& agentVersion);
    // After the main window was made and after each appearance applied: the
    // in-service state and words again, a question shown with other words or
    // out of service taken away, and the question checked after the panel's
    // next layout.
    void windowReady();

    Sender* sender() const { return owner_ ? &**owner_ : nullptr; }
    Tick makeTick() const;

private:
    std::int64_t nowSeconds() const;
    int language() const;
    void fillHooks();
    void ask(bool again);
    std::function<void()> privacyFunction() const;

    StatisticsHost host_;
    std::unique_ptr<SenderOwner> owner_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool launchCounted_ = false;
    bool signedIn_ = false;
    std::string accountId_;
    std::string agentVersion_;
    std::vector<juce::String> askedWords_;  // the texts of the question on screen
};

}  // namespace torva::nexory::usage
