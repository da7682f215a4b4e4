/*
 * Turns each account or catalogue reading into what the panel and the shell show. apply() takes
 * every reading, corrects its reply where needed, and sends quiet ones to readCatalogueResult; the
 * others may change the account, keep the shown catalogue or sign out. Failures plan a retry and
 * leave a good catalogue on screen, while a success goes through applyAccount, which builds the
 * session for the shell. An agent that is missing is started once, until it answers again.
 */
#include "app/store/catalogue/reading_results.h"

#include <chrono>

#include "app/core/program_log.h"
#include "app/core/reply_checks.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "app/store/catalogue/status_texts.h"
#include "common/tvrc/tvrc_names.h"

namespace torva::nexory {
namespace {

using ui::Text;

// A needsLogin answer shortly after one that said the network was missing
// is the same failure seen again, not a signed-out account.
constexpr std::int64_t networkMarkMs = 30000;

// Wall-clock time, which can be set back; that is why apply() also checks that now is not before
// the network mark.
std::int64_t systemNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

juce::String utf8(const std::string& text) { return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())); }

// The reply says the agent could not be reached or could not answer.
bool hasContactCause(const Reply& reply) {
    if (wasInterrupted(reply)) return true;
    switch (reply.status) {
        case ReplyStatus::protocolError:
        case ReplyStatus::timeout:
        case ReplyStatus::agentMissing:
        case ReplyStatus::internalError: return true;
        default: return false;
    }
}

const char* catalogueFailure(bool limited) { return limited ? "asked too often" : "whole reading"; }

// The wait the store asked for before the next reading, in milliseconds.
std::int64_t storeWaitOf(const AccountReading& reading) {
    // retryAfter is in seconds: 90 becomes 90000, and zero or less means no wait was asked for. It
    // is widened to 64 bits before the multiplication.
    return reading.retryAfter > 0 ? std::int64_t{reading.retryAfter} * 1000 : 0;
}

}  // namespace

// The bar for a catalogue worth keeping: apply() leaves it on screen when a new reading of the
// same account fails. An empty product list does not qualify.
bool catalogueIsReady(const ui::Session& session) {
    return session.account.isNotEmpty() && session.catalogueAvailable && !session.products.empty();
}

// Without a clock the system time is used. A given clock decides all the times that marks and
// retry plans are measured by.
ReadingResults::ReadingResults(Panel& panel, RetryPlanner& retries, std::function<std::int64_t()> clock)
    : panel_(panel), retries_(retries), clock_(clock ? std::move(clock) : systemNow) {}

// The reading's own message wins over its code, and the product count is the text when neither
// says anything.
juce::String ReadingResults::refreshOutcome(const AccountReading& reading, bool& warn) {
    const std::string& code = reading.reply.code;
    juce::String text = reading.message;
    if (text.isEmpty()) {
        if (code == "ACCOUNT_RATE_LIMITED")
            text = ui::text(Text::loginRateLimited);
        else if (code == "NEXORY_UPDATE_REQUIRED")
            text = ui::text(Text::loginUpdateRequired);
        else if (code == "ACCOUNT_REFRESH_UNAVAILABLE")
            text = ui::text(Text::loginRefreshUnavailable);
        else
            text = ui::textWith(Text::loginSummary, {{"n", juce::String(static_cast<int>(reading.products.size()))}});
    }
    // Being rate limited or unable to refresh still gives a text, but not the problem tone.
    warn = reading.message.isNotEmpty() || code == "NEXORY_UPDATE_REQUIRED";
    return text;
}

void ReadingResults::shareAndRunAfterRead() {
    if (shell_ == nullptr) return;
    shell_->shareInstallationDescriptors();
    shell_->runAfterRead();
}

void ReadingResults::apply(AccountReading reading) {
    // The flag is consumed by this reading and passed on as a request, so it cannot ask for a
    // second one later.
    if (std::exchange(rereadAfterReading_, false)) rereadAsked_ = true;
    Reply& reply = reading.reply;
    panel_.tellHelp(reply.status != ReplyStatus::agentMissing);
    if (reading.request == MessageType::accountLogin) signInAttempted_ = true;
    // The agent answered: when it goes missing again, its service is started again.
    if (reply.status != ReplyStatus::agentMissing) agentStartTried_ = false;
    const std::int64_t now = clock_();

    const bool ended = reading.sessionEnded || reply.code == "ACCOUNT_SESSION_ENDED";
    // Copied before the corrections below, because agentContact is to see what was really
    // answered.
    const Reply received = reply;
    if (!ended && reading.request == MessageType::accountStatus && !reply.affirmative) {
        if (reply.status == ReplyStatus::needsNetwork) {
            // With needsNetwork at 100000, a needsLogin at 120000 is 20000 ms later and is turned
            // into needsNetwork; at 130000 it stands. A reply with a more specific code also
            // stands, since that says something about the account.
            networkFailureMark_ = now;
        } else if (networkFailureMark_ && now >= *networkFailureMark_ && now - *networkFailureMark_ < networkMarkMs &&
                   reply.status == ReplyStatus::needsLogin &&
                   (reply.code.empty() || reply.code == agentStatusText(ReplyStatus::needsLogin))) {
            reply.status = ReplyStatus::needsNetwork;
            reply.code.clear();
        }
    } else {
        // A successful status, an ended session or any other request breaks the sequence, so an
        // old network failure cannot colour a later needsLogin.
        networkFailureMark_.reset();
    }
    panel_.agentContact(received);

    // An ended session is rewritten as a plain signed-out reply, so the branches below need not
    // tell the two apart except for the wording.
    if (ended) {
        reply.affirmative = false;
        reply.status = ReplyStatus::needsLogin;
        reply.account.clear();
    }
    // Quiet readings refresh the catalogue without touching the account. An ended session or
    // needsLogin goes on below instead, because the account view has to change.
    if (reading.quiet && !ended && reply.status != ReplyStatus::needsLogin) {
        readCatalogueResult(reading, now);
        return;
    }

    panel_.accountKnown();
    const bool contact = !ended &&
                         (reading.request == MessageType::accountStatus || reading.request == MessageType::accountLogin) &&
                         hasContactCause(reply);
    // Applies while signed out; a signed-in shell keeps its session through the checks further
    // down.
    const bool offline = !ended && !signedIn_ && reading.request == MessageType::accountStatus && !reply.affirmative &&
                         reply.status == ReplyStatus::needsNetwork;
    if (reply.status != ReplyStatus::agentMissing) panel_.clearAgentStartMessage();

    if (contact || offline) {
        if (reply.status == ReplyStatus::agentMissing) {
            agentMissing_ = true;
            consoleProblem_ = !signedIn_;
            // The shown catalogue stays; the shell stops checking and says
            // why while the agent's service is started and read again.
            if (signedIn_ && shell_ != nullptr && !agentStartTried_) shell_->readFinished(failureText(reply, true));
            // On the first miss the start was just asked for, so there is no retry or message yet.
            // If the agent is missing again before it has answered, startAgentOnce() returns false
            // and the code goes on to them.
            if (startAgentOnce()) return;
        } else {
            agentMissing_ = false;
            consoleProblem_ = !signedIn_;
        }
        // Still signed out, so the sign-in page stays and shows the reason in a normal tone while
        // a retry is planned.
        if (!signedIn_) {
            retries_.plan(now, false);
            juce::String text;
            if (offline)
                text = agentStatusTextNumber(ReplyStatus::needsNetwork);
            else if (agentMissing_)
                text = panel_.agentStartMessage().isNotEmpty() ? appearance::translate(panel_.agentStartMessage())
                                                               : ui::text(Text::loginAgentStopped);
            else
                text = ui::text(Text::loginRechecking);
            panel_.showStatus(text, Tone::normal);
            panel_.refreshLayout();
            return;
        }
    }

    // Signed in, and the agent's status failed for a reason that says nothing
    // of the account: the shell keeps its session.
    if (signedIn_ && reading.request == MessageType::accountStatus && !reply.affirmative && (contact || isTransient(reply))) {
        retries_.plan(now, false);
        log("account reading failed: " + utf8(statusName(reply)));
        if (shell_ != nullptr) shell_->readFinished(failureText(reply, contact));
        panel_.refreshLayout();
        return;
    }

    // The agent already holds an account, so its status is read instead of showing a failed
    // sign-in.
    if (reading.request == MessageType::accountLogin && !ended && reply.code == "ACCOUNT_ALREADY_CONNECTED") {
        panel_.submitAccountStatus();
        return;
    }

    consoleProblem_ = false;
    signInAttempted_ = false;
    signedOutMark_.reset();
    // Marks when a status reading found no account, or a logout could not reach the agent. Failed
    // sign-ins and ended sessions leave no mark.
    if (!ended && !reply.affirmative &&
        (reading.request == MessageType::accountStatus ||
         (reading.request == MessageType::accountLogout && hasContactCause(reply))))
        signedOutMark_ = now;

    // The same account, with a catalogue that could not be read whole while
    // the shell shows a good one: keep what is shown.
    if (signedIn_ && reply.affirmative && utf8(reply.account) == currentAccount_ && !ended && !reading.complete &&
        reading.agentLost && shell_ != nullptr && catalogueIsReady(shell_->session())) {
        agentLostMidReading(reading, false, now);
        panel_.refreshLayout();
        return;
    }
    // Comes after the test for a lost agent, which an incomplete reading would satisfy here as
    // well; that case also has to start the agent.
    if (signedIn_ && reply.affirmative && utf8(reply.account) == currentAccount_ && !ended &&
        !(reading.complete && reading.available) && shell_ != nullptr && catalogueIsReady(shell_->session())) {
        retries_.plan(now, reading.limited, storeWaitOf(reading));
        log(juce::String("catalogue reading failed: ") + catalogueFailure(reading.limited));
        shell_->readFinished(reading.message);
        panel_.refreshLayout();
        return;
    }

    // The account as the reading found it.
    const juce::String account = utf8(reply.account);
    const juce::String agentVersion = utf8(reply.agentVersion);
    signedIn_ = reply.affirmative;
    agentMissing_ = reply.status == ReplyStatus::agentMissing;
    panel_.tellHelp(!agentMissing_);
    // A shell belongs to one account, so signing out or changing account destroys it. shell_ is
    // cleared at once, so nothing below can call through a dangling pointer; the same account
    // keeps its shell.
    if (!signedIn_ || account != currentAccount_) {
        panel_.dropAccountView();
        panel_.destroyShell();
        shell_ = nullptr;
    }
    currentAccount_ = account;
    panel_.accountChanged(signedIn_ ? account : juce::String(), agentVersion, signedIn_,
                          reply.status == ReplyStatus::needsLogin);
    if (signedIn_) {
        if (reading.complete && reading.available) {
            // Set before applyAccount, which copies it into the session as readAt; 0 there means
            // no good catalogue.
            lastGoodCatalogueAt_ = now;
            retries_.restart(now);
        } else {
            lastGoodCatalogueAt_ = 0;
            retries_.plan(now, reading.limited, storeWaitOf(reading));
            log(juce::String("catalogue reading failed: ") + catalogueFailure(reading.limited));
        }
        panel_.applyAppearance(reading.appearance, reading.appearanceDraft);
        bool warn = false;
        // Worked out before applyAccount, which moves the products away: the summary text counts
        // them.
        const juce::String text = refreshOutcome(reading, warn);
        panel_.showStatus(text, warn ? Tone::problem : Tone::normal);
        applyAccount(reading, text, warn, false);
    } else {
        lastGoodCatalogueAt_ = 0;
        panel_.restyle();
        signedOutStatus(reading, ended);
        session_ = ui::Session{};
        if (shell_ != nullptr) shell_->applySession(ui::Session{});
    }
    panel_.refreshLayout();
    panel_.openRequestedProduct();
}

// The first matching reason wins, from the ended session down to the reply's status. It relies on
// apply() having updated agentMissing_ already.
void ReadingResults::signedOutStatus(const AccountReading& reading, bool ended) {
    const Reply& reply = reading.reply;
    const std::string& code = reply.code;
    juce::String text;
    if (ended)
        text = ui::text(Text::loginSessionEnded);
    else if (reading.message.isNotEmpty())
        text = reading.message;
    else if (code == "ACCOUNT_RATE_LIMITED")
        text = ui::text(Text::loginRateLimited);
    else if (code == "ACCOUNT_BAD_CREDENTIALS")
        text = ui::text(Text::loginBadCredentials);
    else if (code == "ACCOUNT_BROWSER_REFUSED")
        text = ui::text(Text::loginSiteFailed);
    else if (code == "NEXORY_NOT_RECOGNISED")
        text = ui::text(Text::loginNotRecognised);
    else if (agentMissing_)
        text = ui::text(Text::loginAgentStopped);
    else if (reply.status != ReplyStatus::needsLogin) {
        text = vaultMessage(reply);
        // A code is logged when it differs from the last one logged, so repeated readings with the
        // same failure do not fill the log.
        if (reply.status == ReplyStatus::integrityFailure && !code.empty() && code != agentStatusText(reply.status) &&
            utf8(code) != lastLoggedCode_) {
            log("account: integrityFailure " + utf8(code).substring(0, 200));
            lastLoggedCode_ = utf8(code);
        }
    }
    // With no problem to report, a standing notice is shown if there is one; otherwise the line is
    // cleared.
    if (text.isNotEmpty())
        panel_.showStatus(text, Tone::problem);
    else if (const juce::String notice = panel_.standingNotice(); notice.isNotEmpty())
        panel_.showStatus(notice, Tone::notice);
    else
        panel_.showStatus({}, Tone::normal);
}

void ReadingResults::readCatalogueResult(AccountReading& reading, std::int64_t now) {
    // Cleared whatever the outcome, so one request by the user gives at most one notice.
    const bool asked = std::exchange(refreshAskedByUser_, false);
    const Reply& reply = reading.reply;
    if (reply.affirmative) {
        agentMissingCount_ = 0;
        // Another account answered. A quiet reading cannot switch accounts, so a full one is asked
        // for and this catalogue is dropped.
        if (utf8(reply.account) != currentAccount_) {
            shareAndRunAfterRead();
            panel_.submitAccountStatus();
            return;
        }
        if (!reading.complete && reading.agentLost) {
            agentLostMidReading(reading, asked, now);
            return;
        }
        if (!reading.complete || !reading.available) {
            readFailed(reading, asked,
                       reading.limited ? "asked too often" : reading.available ? "incomplete" : "not available",
                       reading.message.isNotEmpty() ? reading.message : ui::text(Text::catalogueRetryLater), now);
            return;
        }
        retries_.restart(now);
        lastGoodCatalogueAt_ = now;
        // With no usable catalogue to start from, there are no library facts to carry over, so a
        // full reading is asked for.
        if (!session_.catalogueAvailable || (session_.products.empty() && !reading.products.empty())) {
            panel_.submitAccountStatus();
            return;
        }
        panel_.applyAppearance(reading.appearance, reading.appearanceDraft);
        // Only a full reading says what the library holds; a product new to
        // the list is not in it yet.
        for (auto& product : reading.products) {
            const ui::ProductState* known = ui::findProduct(session_, product.key());
            product.inLibrary = known != nullptr && known->inLibrary;
        }
        bool warn = false;
        const juce::String text = refreshOutcome(reading, warn);
        applyAccount(reading, text, warn, true);
        panel_.openRequestedProduct();
        return;
    }
    if (isTransient(reply)) {
        readFailed(reading, asked, "account " + utf8(statusName(reply)), failureText(reply, hasContactCause(reply)), now);
        return;
    }
    // The first two misses in a row count as failed readings and keep the catalogue. The third
    // resets the count and asks for the account status, whose handling may change the view. The
    // count rises just for a missing agent, because && stops before it otherwise.
    if (reply.status == ReplyStatus::agentMissing && ++agentMissingCount_ <= 2) {
        readFailed(reading, asked, "agent missing", failureText(reply, true), now);
        // Its service is started now rather than after the readings it is
        // allowed to miss; the reading that follows the start says the rest.
        startAgentOnce();
        return;
    }
    agentMissingCount_ = 0;
    shareAndRunAfterRead();
    panel_.submitAccountStatus();
}

// The shown catalogue stays. Descriptors are still shared and the work due after a reading still
// runs, so a failure does not hold them up; the notice appears if the user asked for the reading.
void ReadingResults::readFailed(const AccountReading& reading, bool asked, const juce::String& cause,
                                const juce::String& text, std::int64_t now) {
    retries_.plan(now, reading.limited, storeWaitOf(reading));
    if (shell_ != nullptr) shell_->readFailed(text);
    shareAndRunAfterRead();
    log("catalogue reading failed: " + cause);
    if (asked) panel_.notice(text);
}

// The reading's own reply is affirmative in both callers, as the agent vanished later, so a
// separate reply carries the missing status to failureText.
void ReadingResults::agentLostMidReading(const AccountReading& reading, bool asked, std::int64_t now) {
    Reply missing;
    missing.status = ReplyStatus::agentMissing;
    readFailed(reading, asked, "agent missing", failureText(missing, true), now);
    // Its service is started (it may be on its way back already); the
    // reading that follows the start reads the catalogue again.
    startAgentOnce();
}

// True when this call asked for the start. The flag is cleared in apply() as soon as a reply other
// than agentMissing arrives, which allows a new attempt.
bool ReadingResults::startAgentOnce() {
    if (agentStartTried_) return false;
    agentStartTried_ = true;
    panel_.startAgent();
    return true;
}

juce::String ReadingResults::failureText(const Reply& reply, bool contact) {
    // The agent is not there: its service has stopped, or could not be
    // started (the start's own sentence says why).
    if (reply.status == ReplyStatus::agentMissing)
        return panel_.agentStartMessage().isNotEmpty() ? appearance::translate(panel_.agentStartMessage())
                                                       : ui::text(Text::loginAgentStopped);
    // A contact problem reads as "checking again"; other failures are named by their status.
    return contact ? ui::text(Text::loginRechecking) : agentStatusTextNumber(effectiveStatus(reply));
}

// show becomes the session's problem flag. quiet chooses takeSession over applySession for a
// background refresh.
void ReadingResults::applyAccount(AccountReading& reading, const juce::String& message, bool show, bool quiet) {
    ui::Session session;
    session.account = currentAccount_;
    session.agentVersion = utf8(reading.reply.agentVersion);
    session.readMessage = message;
    session.readProblem = show;
    session.displayName = reading.displayName;
    session.origin = reading.origin;
    // The products are moved, so reading.products must not be used after this call.
    session.products = std::move(reading.products);
    session.catalogueAvailable = reading.available;
    session.mayPreviewPreparations = reading.canPreviewPreparation;
    session.readAt = lastGoodCatalogueAt_;
    session.hasAppearanceDraft = panel_.holdsAppearanceDraft();
    session.draftShown = panel_.draftShown();
    // The right to preview gives 2 even when the catalogue is incomplete; being a creator gives 1
    // only after a whole, available reading.
    session.creatorStatus = reading.canPreviewPreparation                                     ? 2
                            : reading.available && reading.complete && reading.isCreator ? 1
                                                                                           : 0;
    // A copy stays here before the session is moved to the shell: the next quiet reading takes its
    // library facts from it.
    session_ = session;
    if (shell_ != nullptr) {
        if (quiet)
            shell_->takeSession(std::move(session));
        else
            shell_->applySession(std::move(session));
    }
    reading.reply = Reply{};  // the account answer goes once the session holds what it needs
}

}  // namespace torva::nexory
