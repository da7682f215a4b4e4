/*
 * Drives ReadingResults, which turns each finished account reading into a session, a status line,
 * a shell update, a planned retry or a start of the agent. The fake panel, retry planner and shell
 * record what they are told, and the tests move the clock by hand. Tests of the signed-in state
 * begin with signIn, so their counts already include what that first reading caused.
 * ReadingResults keeps state from one apply to the next, such as the network mark and whether the
 * agent was missing, so the order of readings inside a test matters.
 */
#include "app/store/catalogue/reading_results.h"

#include <gtest/gtest.h>

#include "app/core/program_log.h"
#include "app/look/language.h"
#include "app/look/text_lookup.h"
#include "app/look/translation.h"
#include "common/tvrc/tvrc_names.h"
#include "support/as_account.h"
#include "tests/app/store/store_test_support.h"

namespace {

using namespace torva::nexory;
using namespace store_testing;
using Tone = ReadingResults::Tone;
using ui::Text;

// startMessage, standing and draft are answers a test sets for ReadingResults to ask for; the
// other fields record its calls. startMessage works both ways, since ReadingResults can also clear
// it.
class RecordingPanel : public ReadingResults::Panel {
public:
    void agentContact(const Reply& reply) override { contacts.push_back(reply.status); }
    void tellHelp(bool answered) override { help.push_back(answered); }
    void accountKnown() override { ++known; }
    void startAgent() override { ++agentStarts; }
    void refreshLayout() override { ++layouts; }
    // statusLines also counts empty texts. A count of 0 therefore proves that the console was not
    // touched, which an empty status alone does not.
    void showStatus(const juce::String& text, Tone tone) override {
        status = text;
        statusTone = tone;
        ++statusLines;
    }
    juce::String agentStartMessage() override { return startMessage; }
    void clearAgentStartMessage() override { startMessage.clear(); }
    juce::String standingNotice() override { return standing; }
    void notice(const juce::String& text) override { notices.add(text); }
    void submitAccountStatus() override { ++submitted; }
    void dropAccountView() override { ++accountViewsDropped; }
    void destroyShell() override { ++shellsDestroyed; }
    // Joins one change into a single string, so a test can compare all four values at once. A
    // signed-out entry begins with an empty account, as in "|1.0.64|out|needsLogin".
    void accountChanged(const juce::String& account, const juce::String& version, bool in, bool needsLogin) override {
        accounts.add(account + "|" + version + "|" + (in ? "in" : "out") + (needsLogin ? "|needsLogin" : ""));
    }
    void applyAppearance(const juce::var& appearance, const juce::var&) override { appearances.push_back(appearance); }
    void restyle() override { ++restyles; }
    bool holdsAppearanceDraft() override { return draft; }
    bool draftShown() override { return false; }
    void openRequestedProduct() override { ++productOpens; }

    std::vector<ReplyStatus> contacts;
    std::vector<bool> help;
    int known = 0, agentStarts = 0, layouts = 0, statusLines = 0, submitted = 0, accountViewsDropped = 0,
        shellsDestroyed = 0, restyles = 0, productOpens = 0;
    juce::String status, startMessage, standing;
    Tone statusTone = Tone::normal;
    juce::StringArray notices, accounts;
    std::vector<juce::var> appearances;
    bool draft = false;
};

class RecordingRetries : public RetryPlanner {
public:
    // Fills both lists in step: the same index in plans and storeWaits belongs to the same call.
    void plan(std::int64_t now, bool limited, std::int64_t storeWaitMs) override {
        plans.push_back({now, limited});
        storeWaits.push_back(storeWaitMs);
    }
    void restart(std::int64_t now) override { restarts.push_back(now); }
    std::vector<std::pair<std::int64_t, bool>> plans;
    std::vector<std::int64_t> storeWaits;
    std::vector<std::int64_t> restarts;
};

// Both ways of handing over a session replace current but are counted apart: in these tests a full
// reading arrives through applySession and a quiet one through takeSession. ReadingResults reads
// current back through session(), so a test that edits it changes what the next reading is
// compared with.
class FakeShell : public ShellHandOver {
public:
    const ui::Session& session() const override { return current; }
    void applySession(ui::Session s) override {
        current = std::move(s);
        ++applied;
    }
    void takeSession(ui::Session s) override {
        current = std::move(s);
        ++taken;
    }
    // In the tests below, a full reading that brings no usable catalogue ends here with its
    // sentence, while a quiet one ends in readFailed.
    void readFinished(const juce::String& text) override { finished.add(text); }
    void readFailed(const juce::String& text) override {
        ++failed;
        failedTexts.add(text);
    }
    void runAfterRead() override { ++ranAfterRead; }
    void shareInstallationDescriptors() override { ++shared; }
    ui::Session current;
    int applied = 0, taken = 0, ranAfterRead = 0, shared = 0, failed = 0;
    juce::StringArray finished, failedTexts;
};

Reply reply(ReplyStatus status, const std::string& code = "", bool signedIn = false, const char* account = "") {
    Reply r;
    r.status = status;
    r.code = code;
    r.affirmative = signedIn;
    r.account = account;
    // Fixed for every reply; the expected account strings and session.agentVersion below repeat
    // this value.
    r.agentVersion = "1.0.64";
    return r;
}

AccountReading reading(MessageType request, Reply r) {
    AccountReading out;
    out.request = request;
    out.reply = std::move(r);
    return out;
}

// A complete, available catalogue of n products for ada.
AccountReading signedInReading(int n, MessageType request = MessageType::accountStatus, const char* account = "ada@example.test") {
    AccountReading out = reading(request, reply(ReplyStatus::ok, "", true, account));
    // Ids run from p0 to p(n-1), so readings of different sizes overlap: after one of 3 products,
    // one of 4 adds just p3.
    for (int i = 0; i < n; ++i) out.products.push_back(productOf("p" + juce::String(i), json("{}"), true));
    out.complete = true;
    out.origin = "https://store.nexory.localtest";
    out.displayName = "Ada";
    return out;
}

class Results : public testing_support::MachineTest {
protected:
    void SetUp() override { appearance::currentLanguage = appearance::Language::english; }
    void TearDown() override { appearance::currentLanguage = appearance::Language::french; }

    // Signs ada in with a shell showing a catalogue of three products.
    void signIn() {
        // The shell is attached after the reading, so this sign-in leaves shell.applied at 0 and
        // the session is copied over by hand. It does count elsewhere: afterwards the panel has
        // one destroyed shell and one status line, and the planner one restart.
        results.apply(signedInReading(3, MessageType::accountLogin));
        results.setShell(&shell);
        shell.current = results.session();
    }
    // Returns the whole log so far, so finding a line shows that it was written at some point in
    // the test, not necessarily by the last reading.
    std::string log() const { return testing_support::readHostFile(machine.host(programLogFile())); }

    testing_support::ScopedAccount alice_{"alice"};
    RecordingPanel panel;
    RecordingRetries retries;
    FakeShell shell;
    // In milliseconds. The clock given to results reads this member at each call, so a change
    // counts from the next apply on.
    std::int64_t now = 1'000'000;
    // Declared after the fakes it refers to: members are built in order of declaration and
    // destroyed in reverse, so panel, retries and now outlive it.
    ReadingResults results{panel, retries, [this] { return now; }};
};

// One needsNetwork answer sets a mark, and for a while afterwards a plain needsLogin is shown as a
// lost network instead of a sign-out. The readings come 0, 10000, 29999 and 31000 ms after the
// mark, and the last one falls outside the window.
TEST_F(Results, TheNetworkMarkTurnsALaterNeedsLoginIntoNoNetwork) {
    const juce::String noNetwork = ui::text(Text::statusNeedsNetwork);
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsNetwork)));
    EXPECT_EQ(panel.status, noNetwork);
    EXPECT_EQ(panel.statusTone, Tone::normal);
    EXPECT_EQ(results.networkFailureMark(), now);
    EXPECT_TRUE(results.consoleProblem());

    now += 10000;  // the agent's own text for needsLogin, 10 s later
    // The code here is just the agent's general text for the status. It has to count as no code at
    // all, unlike a specific one such as ACCOUNT_BAD_CREDENTIALS.
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsLogin, agentStatusText(ReplyStatus::needsLogin))));
    EXPECT_EQ(panel.status, noNetwork);
    EXPECT_EQ(panel.contacts.back(), ReplyStatus::needsLogin);  // noted as the agent sent it

    now += 19999;  // 29999 ms after the mark
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsLogin)));
    EXPECT_EQ(panel.status, noNetwork);

    now += 1001;  // 31 s after the mark: signed out, the sign-in console without a sentence
    panel.standing = "";
    // This also shows that the readings in between did not renew the mark: counted from the last
    // of them, this one would come after 1001 ms and still be shown as no network.
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsLogin)));
    EXPECT_EQ(panel.status, "");
    EXPECT_FALSE(results.consoleProblem());
    EXPECT_EQ(results.signedOutMark(), now);
    EXPECT_EQ(retries.plans.size(), 3u);  // one per failure shown as no network
}

TEST_F(Results, TheNetworkMarkIsOnlyForStatusReadings) {
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsNetwork)));
    now += 5000;
    // A sign-in's answer clears it; a needsLogin with a code of its own never counts.
    results.apply(reading(MessageType::accountLogin, reply(ReplyStatus::needsLogin, "ACCOUNT_BAD_CREDENTIALS")));
    EXPECT_FALSE(results.networkFailureMark());
    EXPECT_EQ(panel.status, ui::text(Text::loginBadCredentials));
    EXPECT_EQ(panel.statusTone, Tone::problem);

    // Sets the mark again, at 1,005,000. One second later a needsLogin with a specific code still
    // shows that code's own sentence.
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsNetwork)));
    now += 1000;
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsLogin, "ACCOUNT_RATE_LIMITED")));
    EXPECT_EQ(panel.status, ui::text(Text::loginRateLimited));
    // The clock now reads 1,004,000, which gives the mark an age of -1000 ms. A check with nothing
    // but an upper limit would accept that, so negative ages need ruling out as well.
    now -= 2000;  // a clock that went back does not count
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsLogin)));
    EXPECT_EQ(panel.status, "");
}

TEST_F(Results, SignedOutSentences) {
    const struct {
        const char* name;
        ReplyStatus status;
        std::string code;
        juce::String message;  // the reading's
        // Not used in rows that give a message or set none; brandName merely fills the place
        // there.
        Text text;
        // Marks the row where nothing is to be said: an empty line in the normal tone, where the
        // other rows expect the problem tone.
        bool none = false;
    } cases[] = {
        {"rate limited", ReplyStatus::needsLogin, "ACCOUNT_RATE_LIMITED", "", Text::loginRateLimited},
        {"bad credentials", ReplyStatus::needsLogin, "ACCOUNT_BAD_CREDENTIALS", "", Text::loginBadCredentials},
        {"browser refused", ReplyStatus::needsLogin, "ACCOUNT_BROWSER_REFUSED", "", Text::loginSiteFailed},
        {"not recognised", ReplyStatus::denied, "NEXORY_NOT_RECOGNISED", "", Text::loginNotRecognised},
        {"the reading's message first", ReplyStatus::needsLogin, "ACCOUNT_BAD_CREDENTIALS", "From the catalogue", Text::brandName},
        {"clock", ReplyStatus::clockError, "", "", Text::statusClockError},
        {"denied", ReplyStatus::denied, "", "", Text::statusDenied},
        {"the saved sign-in unreadable", ReplyStatus::storageError, "COFFRE_INDISPONIBLE", "", Text::loginSignInLostWin},
        {"the saved sign-in unreadable (TPM)", ReplyStatus::storageError, "COFFRE_INDISPONIBLE_TPM", "",
         Text::loginSignInLostWin},
        {"another storage failure", ReplyStatus::storageError, "ACCOUNT_NOT_SAVED", "", Text::statusInternalError},
        {"needs login", ReplyStatus::needsLogin, "", "", Text::brandName, true},
    };
    // All rows go through the same results object, so each reading must replace the text and tone
    // left by the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AccountReading r = reading(MessageType::accountLogin, reply(c.status, c.code));
        r.message = c.message;
        results.apply(std::move(r));
        const juce::String expected = c.none ? juce::String() : c.message.isNotEmpty() ? c.message : ui::text(c.text);
        EXPECT_EQ(panel.status, expected);
        EXPECT_EQ(panel.statusTone, c.none ? Tone::normal : Tone::problem);
    }
    // A plain needsLogin has no sentence of its own, so the panel's standing notice takes the
    // line, with a tone that is neither normal nor problem.
    panel.standing = "Your session was moved to another computer.";
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsLogin)));
    EXPECT_EQ(panel.status, panel.standing);
    EXPECT_EQ(panel.statusTone, Tone::notice);
}

TEST_F(Results, AnIntegrityFailureIsLoggedOncePerCode) {
    for (int i = 0; i < 2; ++i)
        results.apply(reading(MessageType::accountLogin, reply(ReplyStatus::integrityFailure, "SIGNATURE_" + std::string(300, 'X'))));
    results.apply(reading(MessageType::accountLogin, reply(ReplyStatus::integrityFailure, agentStatusText(ReplyStatus::integrityFailure))));
    EXPECT_EQ(panel.status, ui::text(Text::statusIntegrityFailure));
    const std::string text = log();
    // The code is cut to 200 characters in the log: the 10 of "SIGNATURE_" and 190 of the 300 that
    // follow.
    const std::string line = "account: integrityFailure SIGNATURE_" + std::string(190, 'X') + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    // The first and last match are the same place, so two readings with the same code wrote one
    // line.
    EXPECT_EQ(text.find(line), text.rfind(line));
    // The third reading carried the general status text instead of a code, and that text must not
    // be logged as if it were one.
    EXPECT_EQ(text.find("account: integrityFailure " + agentStatusText(ReplyStatus::integrityFailure)), std::string::npos);
}

TEST_F(Results, ASignedInReadingBuildsTheSession) {
    // Set before the reading, because the session takes hasAppearanceDraft from the panel while it
    // is being built.
    panel.draft = true;
    AccountReading r = signedInReading(37, MessageType::accountLogin);
    r.available = true;
    r.isCreator = true;
    r.appearance = json(R"({"appearanceVersion": 1})");
    results.apply(std::move(r));
    EXPECT_TRUE(results.signedIn());
    EXPECT_EQ(results.currentAccount(), "ada@example.test");
    EXPECT_EQ(panel.status, ui::textWith(Text::loginSummary, {{"n", "37"}}));
    EXPECT_EQ(panel.statusTone, Tone::normal);
    EXPECT_EQ(panel.accounts, juce::StringArray({"ada@example.test|1.0.64|in"}));
    EXPECT_EQ(panel.shellsDestroyed, 1);  // a new account gets a new shell
    EXPECT_EQ(results.lastGoodCatalogueAt(), now);
    EXPECT_EQ(retries.restarts, std::vector<std::int64_t>{now});
    ASSERT_EQ(panel.appearances.size(), 1u);
    EXPECT_EQ(panel.productOpens, 1);

    const ui::Session& session = results.session();
    EXPECT_EQ(session.account, "ada@example.test");
    EXPECT_EQ(session.agentVersion, "1.0.64");
    EXPECT_EQ(session.products.size(), 37u);
    EXPECT_EQ(session.displayName, "Ada");
    EXPECT_EQ(session.readAt, now);
    EXPECT_EQ(session.creatorStatus, 1);
    EXPECT_TRUE(session.hasAppearanceDraft);
    EXPECT_FALSE(session.readProblem);
    EXPECT_EQ(session.readMessage, panel.status);

    // The server no longer takes this version: a warning.
    AccountReading update = signedInReading(2);
    update.reply.code = "NEXORY_UPDATE_REQUIRED";
    // No shell was attached for the first reading, so its session was held by results alone. From
    // here on sessions reach the shell, and the checks below look at shell.current.
    results.setShell(&shell);
    results.apply(std::move(update));
    EXPECT_EQ(panel.status, ui::text(Text::loginUpdateRequired));
    EXPECT_EQ(panel.statusTone, Tone::problem);
    EXPECT_TRUE(shell.current.readProblem);
    EXPECT_EQ(shell.applied, 1);
    EXPECT_EQ(panel.shellsDestroyed, 1);  // the same account keeps its shell

    AccountReading preview = signedInReading(1);
    preview.canPreviewPreparation = true;
    results.apply(std::move(preview));
    // 1 came from isCreator above; canPreviewPreparation gives 2, here without isCreator being set
    // on the reading.
    EXPECT_EQ(shell.current.creatorStatus, 2);
}

TEST_F(Results, AStatusFailureWhileSignedInKeepsTheShell) {
    signIn();
    const struct {
        const char* name;
        Reply answer;
        juce::String shown;
        // A specific code is logged after the status. With no code, or with a readable sentence in
        // its place as in the pending row, the log shows "-".
        const char* line;
    } cases[] = {
        {"timeout", reply(ReplyStatus::timeout), ui::text(Text::loginRechecking), "account reading failed: timeout -"},
        {"interrupted", reply(ReplyStatus::timeout, "AGENT_INTERRUPTED"), ui::text(Text::loginRechecking),
         "account reading failed: timeout AGENT_INTERRUPTED"},
        {"no network", reply(ReplyStatus::needsNetwork, "ACCOUNT_REFRESH_UNAVAILABLE"), ui::text(Text::statusNeedsNetwork),
         "account reading failed: needsNetwork ACCOUNT_REFRESH_UNAVAILABLE"},
        {"pending", reply(ReplyStatus::pending, "Nexory vérifie"), ui::text(Text::statusPending),
         "account reading failed: pending -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.apply(reading(MessageType::accountStatus, c.answer));
        EXPECT_EQ(shell.finished.strings.getLast(), c.shown);
        EXPECT_TRUE(results.signedIn());
        EXPECT_EQ(shell.current.products.size(), 3u);
        EXPECT_NE(log().find(c.line), std::string::npos) << log();
    }
    // This one comes from signIn; none of the four failures destroyed a shell or applied a
    // session.
    EXPECT_EQ(panel.shellsDestroyed, 1);
    EXPECT_EQ(shell.applied, 0);
}

TEST_F(Results, AnIncompleteCatalogueOfTheSameAccountKeepsTheShownOne) {
    signIn();
    AccountReading stopped = signedInReading(2);  // stopped at page 3 with a timeout
    stopped.complete = false;
    stopped.message = ui::text(Text::statusTimeout);
    results.apply(std::move(stopped));
    // The reading brings 2 products against the 3 on show. Applying it would make one vanish
    // although the account still has it, so the shell just gets the sentence.
    EXPECT_EQ(shell.applied, 0);
    EXPECT_EQ(shell.current.products.size(), 3u);
    EXPECT_EQ(shell.finished, juce::StringArray({ui::text(Text::statusTimeout)}));
    EXPECT_NE(log().find("catalogue reading failed: whole reading"), std::string::npos);
    EXPECT_EQ(retries.plans.back(), (std::pair<std::int64_t, bool>{now, false}));

    AccountReading limited = signedInReading(2);
    limited.available = false;
    limited.limited = true;
    results.apply(std::move(limited));
    EXPECT_NE(log().find("catalogue reading failed: asked too often"), std::string::npos);
    // The second value of a plan says that the store was asked too often; the plan for the stopped
    // reading above had false there.
    EXPECT_TRUE(retries.plans.back().second);

    // Without a catalogue worth keeping the incomplete one is applied.
    shell.current.products.clear();
    AccountReading partial = signedInReading(2);
    partial.complete = false;
    results.apply(std::move(partial));
    EXPECT_EQ(shell.applied, 1);
    // signIn had left a time here. Showing an incomplete catalogue sets it back to 0, so products
    // on screen do not mean that the last catalogue was a good one.
    EXPECT_EQ(results.lastGoodCatalogueAt(), 0);
}

TEST_F(Results, TheSessionEndsWhenTheCatalogueSaysSo) {
    signIn();
    AccountReading ended = signedInReading(0);
    ended.sessionEnded = true;  // the account answer was signed in, the catalogue answer said it ended
    results.apply(std::move(ended));
    EXPECT_FALSE(results.signedIn());
    EXPECT_EQ(results.currentAccount(), "");
    EXPECT_EQ(panel.status, ui::text(Text::loginSessionEnded));
    EXPECT_EQ(panel.statusTone, Tone::problem);
    // One from signIn and one from the end of the session.
    EXPECT_EQ(panel.shellsDestroyed, 2);
    EXPECT_EQ(panel.restyles, 1);
    // The session must now come from results itself: destroyShell on the fake panel just counts
    // and does not empty the fake shell.
    EXPECT_TRUE(results.session().products.empty());
    EXPECT_EQ(panel.accounts.strings.getLast(), "|1.0.64|out|needsLogin");
    EXPECT_FALSE(results.signedOutMark());  // an ended session is no signed-out reading
}

TEST_F(Results, AMissingAgentIsStartedOnceThenReported) {
    // The first miss only starts the agent and leaves the console alone, since the start may cure
    // it. A second miss in a row is reported without another start.
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::agentMissing)));
    EXPECT_EQ(panel.agentStarts, 1);
    EXPECT_EQ(panel.statusLines, 0);  // nothing else happens
    EXPECT_TRUE(results.agentMissing());
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::agentMissing)));
    EXPECT_EQ(panel.agentStarts, 1);
    EXPECT_EQ(panel.status, ui::text(Text::loginAgentStopped));
    panel.startMessage = juce::String::fromUTF8("Harbelle Nexory n’a pas pu démarrer.");
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::agentMissing)));
    // The reason the start failed wins over the general sentence that the agent stopped. It is
    // kept in French, so it goes through translate before being shown.
    EXPECT_EQ(panel.status, appearance::translate(panel.startMessage));
    EXPECT_EQ(panel.help.back(), false);

    // A timeout counts as contact here: it clears both the missing state and the start message,
    // which is why the next miss may start the agent again.
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::timeout)));
    EXPECT_EQ(panel.status, ui::text(Text::loginRechecking));
    EXPECT_FALSE(results.agentMissing());
    EXPECT_TRUE(panel.startMessage.isEmpty());

    // The agent answered since: lost again, its service is started again.
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::agentMissing)));
    EXPECT_EQ(panel.agentStarts, 2);
}

TEST_F(Results, WhileSignedInAMissingAgentIsStartedAndSaidOnTheShell) {
    signIn();
    // A quiet reading without the agent: the shell keeps its catalogue under
    // the sentence that the background service stopped, and the service is
    // started at once, not after the readings it may miss.
    AccountReading missing = reading(MessageType::accountStatus, reply(ReplyStatus::agentMissing));
    missing.quiet = true;
    // Without this request the quiet failure would reach the shell but give no notice.
    results.askRefreshByUser();
    results.apply(std::move(missing));
    EXPECT_EQ(panel.agentStarts, 1);
    EXPECT_EQ(shell.failedTexts.strings.getLast(), ui::text(Text::loginAgentStopped));
    EXPECT_EQ(panel.notices.strings.getLast(), ui::text(Text::loginAgentStopped));
    EXPECT_EQ(shell.applied + shell.taken, 0);

    // The full reading after the start still finds no agent: the start's own
    // sentence (why it could not start) is what the shell says.
    panel.startMessage = juce::String::fromUTF8("Autorisez Harbelle Nexory à démarrer (droits administrateur), puis réessayez.");
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::agentMissing)));
    // Still 1: this is the second miss in a row, so it is reported and not answered with another
    // start.
    EXPECT_EQ(panel.agentStarts, 1);
    EXPECT_EQ(shell.finished.strings.getLast(), appearance::translate(panel.startMessage));
    EXPECT_TRUE(results.signedIn());
    EXPECT_EQ(results.currentAccount(), "ada@example.test");
}

// A full reading that finds the agent gone ends on the shell (nothing left
// checking, the catalogue kept) before the service is started, not only once
// the reading after the start has ended.
TEST_F(Results, WhileSignedInAFullReadingWithoutTheAgentEndsBeforeTheStart) {
    signIn();
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::agentMissing)));
    EXPECT_EQ(panel.agentStarts, 1);
    // Comparing the whole list shows that the reading ended once on the shell, with this sentence
    // and no other.
    EXPECT_EQ(shell.finished, juce::StringArray({ui::text(Text::loginAgentStopped)}));
    EXPECT_EQ(shell.applied + shell.taken, 0);
}

TEST_F(Results, TheStoresRetryAfterReachesTheSchedule) {
    signIn();
    AccountReading quiet = signedInReading(0);
    quiet.quiet = true;
    quiet.available = false;
    quiet.retryAfter = 120;
    results.apply(std::move(quiet));
    // retryAfter is in seconds and the planner takes milliseconds, so 120 becomes 120000. Quiet
    // and full readings both pass it on.
    EXPECT_EQ(retries.storeWaits.back(), 120000);
    EXPECT_EQ(shell.failedTexts.strings.getLast(), ui::text(Text::catalogueRetryLater));

    AccountReading full = signedInReading(0);
    full.available = false;
    full.retryAfter = 30;
    full.message = ui::text(Text::catalogueRetryLater);
    results.apply(std::move(full));
    EXPECT_EQ(retries.storeWaits.back(), 30000);

    AccountReading none = signedInReading(0);
    none.quiet = true;
    none.complete = false;
    results.apply(std::move(none));
    // This reading has no retryAfter. The wait must be 0 and not the 30000 of the reading before,
    // or an old limit would go on delaying retries.
    EXPECT_EQ(retries.storeWaits.back(), 0);
}

TEST_F(Results, AlreadySignedInElsewhereAsksTheStatus) {
    results.apply(reading(MessageType::accountLogin, reply(ReplyStatus::denied, "ACCOUNT_ALREADY_CONNECTED")));
    // Already being connected is not treated as a refusal: no sentence is shown, and the status is
    // asked for so that its answer can bring the account in.
    EXPECT_EQ(panel.submitted, 1);
    EXPECT_EQ(panel.statusLines, 0);
    EXPECT_TRUE(results.signInAttempted());
}

TEST_F(Results, AnotherAccountGetsANewShell) {
    signIn();
    results.apply(signedInReading(1, MessageType::accountLogin, "grace@example.test"));
    // The second comes from the change of account; signIn caused the first by going from no
    // account to one.
    EXPECT_EQ(panel.shellsDestroyed, 2);
    EXPECT_EQ(panel.accountViewsDropped, 2);
    EXPECT_EQ(results.currentAccount(), "grace@example.test");
    EXPECT_EQ(shell.applied, 0);  // the old shell was gone before the session was built
    EXPECT_EQ(results.session().account, "grace@example.test");
}

TEST_F(Results, QuietReadings) {
    signIn();
    // A product new to the list is not in the library until a full reading.
    AccountReading quiet = signedInReading(4);
    quiet.quiet = true;
    results.apply(std::move(quiet));
    EXPECT_EQ(shell.taken, 1);
    ASSERT_EQ(shell.current.products.size(), 4u);
    // p0 was already known from signIn and keeps its place in the library, while p3 is listed
    // without being in it.
    EXPECT_TRUE(shell.current.products[0].inLibrary);
    EXPECT_FALSE(shell.current.products[3].inLibrary);
    EXPECT_EQ(panel.statusLines, 1);  // the console is left alone
    EXPECT_EQ(retries.restarts.size(), 2u);

    const juce::String unavailable = ui::text(Text::catalogueRetryLater);
    const struct {
        const char* name;
        // Turns a good quiet reading of four products into one kind of failure, so each row
        // differs from a successful reading in that respect alone.
        std::function<void(AccountReading&)> change;
        const char* line;
        juce::String said;
    } failures[] = {
        {"incomplete", [](AccountReading& r) { r.complete = false; }, "catalogue reading failed: incomplete", unavailable},
        {"not available", [](AccountReading& r) { r.available = false; }, "catalogue reading failed: not available",
         unavailable},
        {"limited", [](AccountReading& r) { r.available = false; r.limited = true; },
         "catalogue reading failed: asked too often", unavailable},
        {"transient", [](AccountReading& r) { r.reply = reply(ReplyStatus::timeout); },
         "catalogue reading failed: account timeout -", ui::text(Text::loginRechecking)},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.name);
        AccountReading r = signedInReading(4);
        r.quiet = true;
        f.change(r);
        // Asked again in every round, because one request pays for one notice; the unasked reading
        // after the loop gets none.
        results.askRefreshByUser();
        const int runs = shell.ranAfterRead;
        const int failedBefore = shell.failed;
        results.apply(std::move(r));
        // Work put off until the reading ends has to run after a failure too, or it would wait for
        // a reading that succeeds.
        EXPECT_EQ(shell.ranAfterRead, runs + 1);
        EXPECT_EQ(shell.failed, failedBefore + 1) << "the shell learns the catalogue was not read";
        EXPECT_EQ(shell.failedTexts.strings.getLast(), f.said) << "and says why";
        EXPECT_NE(log().find(f.line), std::string::npos);
        EXPECT_EQ(panel.notices.strings.getLast(), f.said);
    }
    // Still the single hand-over from the start of the test, so no failure replaced the catalogue
    // on show.
    EXPECT_EQ(shell.taken, 1);
    EXPECT_EQ(panel.notices.size(), 4);
    AccountReading unasked = signedInReading(4);
    unasked.quiet = true;
    unasked.complete = false;
    results.apply(std::move(unasked));
    EXPECT_EQ(panel.notices.size(), 4);  // the notice only for a refresh the user asked for

    // Two quiet readings without the agent are tolerated; the third asks for a full one.
    for (int i = 0; i < 3; ++i) {
        AccountReading missing = reading(MessageType::accountStatus, reply(ReplyStatus::agentMissing));
        missing.quiet = true;
        results.apply(std::move(missing));
        // The first miss starts the agent, the second does nothing more, and the third asks for a
        // full reading. The number of starts therefore stays at 1 in all three rounds.
        EXPECT_EQ(panel.submitted, i == 2 ? 1 : 0);
        EXPECT_EQ(panel.agentStarts, 1);
    }
    EXPECT_NE(log().find("catalogue reading failed: agent missing"), std::string::npos);

    // Another account in a quiet reading: a full reading follows.
    AccountReading other = signedInReading(1, MessageType::accountStatus, "grace@example.test");
    other.quiet = true;
    results.apply(std::move(other));
    EXPECT_EQ(panel.submitted, 2);
    // A quiet reading does not switch accounts by itself; the first account stays current until
    // the full reading asked for here has answered.
    EXPECT_EQ(results.currentAccount(), "ada@example.test");

    // A quiet needsLogin goes the full way and signs out.
    AccountReading out = reading(MessageType::accountStatus, reply(ReplyStatus::needsLogin));
    out.quiet = true;
    results.apply(std::move(out));
    EXPECT_FALSE(results.signedIn());
}

TEST_F(Results, AQuietReadingAfterAnEmptyCatalogueIsAFullOne) {
    results.apply(signedInReading(0, MessageType::accountLogin));
    results.setShell(&shell);
    AccountReading quiet = signedInReading(2);
    quiet.quiet = true;
    results.apply(std::move(quiet));
    // The two products are not handed over: with an empty catalogue on show there is nothing to
    // compare them with, so a full reading is asked for instead.
    EXPECT_EQ(panel.submitted, 1);
    EXPECT_EQ(shell.taken, 0);
}

TEST_F(Results, ARereadAskedDuringAReadingWaitsForItsEnd) {
    results.askRereadAfterReading();
    // The request is held back while the reading runs and becomes visible once a result has been
    // applied, even one that is a sign-out.
    EXPECT_FALSE(results.rereadAsked());
    results.apply(reading(MessageType::accountStatus, reply(ReplyStatus::needsLogin)));
    // Taking the request also clears it, so one request leads to one further reading.
    EXPECT_TRUE(results.takeRereadAsked());
    EXPECT_FALSE(results.rereadAsked());
}

TEST_F(Results, TheStatusLineOfASignedInReading) {
    const struct {
        const char* code;
        juce::String message;
        juce::String text;
        // A reading's own message wins over the code and makes the line a warning.
        // ACCOUNT_RATE_LIMITED alone does not while signed in, although the signed-out table
        // expects the problem tone for it.
        bool warn;
    } cases[] = {
        {"", "", ui::textWith(Text::loginSummary, {{"n", "2"}}), false},
        {"ACCOUNT_RATE_LIMITED", "", ui::text(Text::loginRateLimited), false},
        {"NEXORY_UPDATE_REQUIRED", "", ui::text(Text::loginUpdateRequired), true},
        {"ACCOUNT_REFRESH_UNAVAILABLE", "", ui::text(Text::loginRefreshUnavailable), false},
        {"ACCOUNT_RATE_LIMITED", "Catalogue unavailable.", "Catalogue unavailable.", true},
    };
    for (const auto& c : cases) {
        AccountReading r = signedInReading(2);
        r.reply.code = c.code;
        r.message = c.message;
        // Starts as the opposite of the expected value, so the check fails if refreshOutcome
        // leaves its output argument unwritten.
        bool warn = !c.warn;
        EXPECT_EQ(ReadingResults::refreshOutcome(r, warn), c.text) << c.code;
        EXPECT_EQ(warn, c.warn) << c.code;
    }
}

}  // namespace
