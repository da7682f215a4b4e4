#pragma once
// What the message thread does with a finished reading: whether the user
// sees the sign-in console or the shell, which sentence the console's status
// line shows, what the shell receives, which line is logged, when the next
// attempt is due and which request follows. The main panel owns one and
// answers its calls through Panel; the shell is reached through ShellHandOver.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include <juce_core/juce_core.h>

#include "app/store/catalogue/account_reading.h"
#include "app/store/catalogue/session.h"

namespace torva::nexory {

// The panel's retry schedule: when the account is read again.
class RetryPlanner {
public:
    virtual ~RetryPlanner() = default;
    // After a reading that must be repeated; storeWaitMs: the wait the store
    // asked for (Retry-After), 0 when none.
    virtual void plan(std::int64_t now, bool limited, std::int64_t storeWaitMs = 0) = 0;
    virtual void restart(std::int64_t now) = 0;              // after a complete catalogue
};

// The shell's side of the hand-over.
class ShellHandOver {
public:
    virtual ~ShellHandOver() = default;
    virtual const ui::Session& session() const = 0;
    virtual void applySession(ui::Session session) = 0;  // after a full reading
    virtual void takeSession(ui::Session session) = 0;   // after a quiet one
    virtual void readFinished(const juce::String& text) = 0;
    // A quiet reading could not read the catalogue: the shown one stays,
    // and the shell says why.
    virtual void readFailed(const juce::String& text) = 0;
    virtual void runAfterRead() = 0;
    virtual void shareInstallationDescriptors() = 0;
};

class ReadingResults {
public:
    enum class Tone { normal, problem, notice };

    // The panel's side.
    class Panel {
    public:
        virtual ~Panel() = default;
        virtual void agentContact(const Reply& reply) = 0;  // the incident trail's agent-contact note
        virtual void tellHelp(bool agentAnswered) = 0;      // the help state: reached, asked
        virtual void accountKnown() = 0;                    // the console's signing-in flag ends
        virtual void startAgent() = 0;
        virtual void refreshLayout() = 0;
        virtual void showStatus(const juce::String& text, Tone tone) = 0;
        virtual juce::String agentStartMessage() = 0;
        virtual void clearAgentStartMessage() = 0;
        virtual juce::String standingNotice() = 0;
        virtual void notice(const juce::String& text) = 0;  // the panel's notice callback
        virtual void submitAccountStatus() = 0;             // a full reading follows
        virtual void dropAccountView() = 0;  // the appearance draft and the account view go
        virtual void destroyShell() = 0;     // built again for the new state
        // The support inbox, the process-wide agent version, the installation
        // link and usage hooks learn who is signed in (empty when nobody).
        virtual void accountChanged(const juce::String& account, const juce::String& agentVersion, bool signedIn,
                                    bool needsLogin) = 0;
        virtual void applyAppearance(const juce::var& appearance, const juce::var& draft) = 0;
        virtual void restyle() = 0;
        virtual bool holdsAppearanceDraft() = 0;
        virtual bool draftShown() = 0;
        virtual void openRequestedProduct() = 0;
    };

    ReadingResults(Panel& panel, RetryPlanner& retries, std::function<std::int64_t()> clock = {});

    // Null while no shell exists.
    void setShell(ShellHandOver* shell) { shell_ = shell; }

    // A reading taken from the reader, applied once.
    void apply(AccountReading reading);

    // The panel's flags around readings.
    void askReread() { rereadAsked_ = true; }
    void askRereadAfterReading() { rereadAfterReading_ = true; }
    void askRefreshByUser() { refreshAskedByUser_ = true; }
    bool takeRereadAsked() { return std::exchange(rereadAsked_, false); }
    bool rereadAsked() const { return rereadAsked_; }

    const juce::String& currentAccount() const { return currentAccount_; }
    bool signedIn() const { return signedIn_; }
    bool agentMissing() const { return agentMissing_; }
    bool consoleProblem() const { return consoleProblem_; }
    bool signInAttempted() const { return signInAttempted_; }
    std::int64_t lastGoodCatalogueAt() const { return lastGoodCatalogueAt_; }
    std::optional<std::int64_t> networkFailureMark() const { return networkFailureMark_; }
    std::optional<std::int64_t> signedOutMark() const { return signedOutMark_; }
    // The panel's copy of the session last handed to the shell.
    const ui::Session& session() const { return session_; }
    ui::Session& session() { return session_; }

    // The status line of a signed-in reading, and whether it warns.
    static juce::String refreshOutcome(const AccountReading& reading, bool& warn);

private:
    void readCatalogueResult(AccountReading& reading, std::int64_t now);
    void readFailed(const AccountReading& reading, bool asked, const juce::String& cause, const juce::String& text,
                    std::int64_t now);
    // A page of the catalogue found the agent gone: said as its stop, and
    // read again once its service is started.
    void agentLostMidReading(const AccountReading& reading, bool asked, std::int64_t now);
    // The agent is not there: its service is started, once until it answers again.
    bool startAgentOnce();
    // What the shell says of a reading the agent did not answer as it should.
    juce::String failureText(const Reply& reply, bool contact);
    void applyAccount(AccountReading& reading, const juce::String& message, bool show, bool quiet);
    void signedOutStatus(const AccountReading& reading, bool ended);
    void shareAndRunAfterRead();

    Panel& panel_;
    RetryPlanner& retries_;
    std::function<std::int64_t()> clock_;
    ShellHandOver* shell_ = nullptr;
    ui::Session session_;

    juce::String currentAccount_;
    bool signedIn_ = false;
    bool agentMissing_ = false;
    bool consoleProblem_ = false;
    bool agentStartTried_ = false;
    bool signInAttempted_ = false;
    std::optional<std::int64_t> networkFailureMark_;
    std::optional<std::int64_t> signedOutMark_;
    std::int64_t lastGoodCatalogueAt_ = 0;
    bool rereadAsked_ = false;
    bool rereadAfterReading_ = false;
    bool refreshAskedByUser_ = false;
    int agentMissingCount_ = 0;
    juce::String lastLoggedCode_;
};

// The shell holds a catalogue worth keeping: an account, an available
// catalogue and at least one product.
bool catalogueIsReady(const ui::Session& session);

}  // namespace torva::nexory
