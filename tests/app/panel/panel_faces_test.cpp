// The panel's faces as its flags decide them, driven through a scripted
// agent: the spinner, the sign-in methods, the password form, the agent
// missing and the re-check, the shell face and the way back, the browser
// and code sign-ins, the first-start language and appearance choices, and
// the timer's periodic work under a hand-moved clock.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "app/look/appearance_apply.h"
#include "app/look/appearance_document.h"
#include "app/look/text_lookup.h"
#include "app/look/tokens.h"
#include "app/store/catalogue/status_texts.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"
#include "app/support/inbox.h"
#include "tests/app/look/render_files.h"
#include "tests/app/panel/panel_rig.h"

namespace {

using namespace panel_testing;
using ui::Text;

// Reads the mark from the component's own property set. A property that was never set reads as
// false, so a button that nobody marked simply counts as not primary.
bool primary(const juce::Component& c) { return static_cast<bool>(c.getProperties()["consolePrimary"]); }

// Keeps the order in which the calls were made and returns copies, so the result stays valid after
// the agent's record is cleared by forget(). The tests use it when a flow also sends other
// requests, where comparing types() as a whole would say too much.
std::vector<Call> callsOf(ScriptedAgent& agent, MessageType type) {
    std::vector<Call> out;
    for (const auto& c : agent.all())
        if (c.type == type) out.push_back(c);
    return out;
}

// The checks before toConsole() see the panel with no answer applied yet, when only the spinner
// and its caption may show. Afterwards the first reading is done and the methods replace the
// spinner, but none of the password form's parts may appear until that method is chosen.
TEST(PanelFaces, SpinnerFirstThenTheMethodsOnceTheAgentSaysNobodyIsSignedIn) {
    PanelRig rig;
    auto& p = *rig.panel;
    EXPECT_TRUE(p.spinner.isVisible());
    EXPECT_EQ(p.spinnerCaption.getText(), ui::text(Text::loginLoading));
    EXPECT_FALSE(p.signInOptions.isVisible());
    rig.toConsole();
    EXPECT_TRUE(p.firstReadDone());
    EXPECT_FALSE(p.spinner.isVisible());
    EXPECT_TRUE(p.signInOptions.isVisible());
    EXPECT_TRUE(p.createLink->isVisible());
    EXPECT_FALSE(p.emailEditor.isVisible() || p.signInButton.isVisible() || p.forgotLink->isVisible());
    EXPECT_TRUE(p.titleLabel.isVisible() && p.closeLink->isVisible());
    EXPECT_EQ(rig.agent.types(), (std::vector<MessageType>{MessageType::accountStatus}));
    // Asked once per panel.
    p.refreshAccountOnce();
    // Settling before counting gives a second request, if one had been started, the time to reach
    // the agent's record. The count must still be the one status request that toConsole() caused.
    rig.settle();
    EXPECT_EQ(rig.agent.types().size(), 1u);
}

// Follows one account through the whole circle: form, refused empty form, pending sign-in, shell,
// sign-out and methods again. The order matters, since each part starts from the state the one
// before it left.
TEST(PanelFaces, PasswordSignInReachesTheShellAndSignOutReturnsToTheConsole) {
    PanelRig rig;
    auto& p = *rig.panel;
    rig.toConsole();
    p.chooseSignIn("password");
    EXPECT_TRUE(p.passwordMode());
    EXPECT_TRUE(p.emailEditor.isVisible() && p.passwordEditor.isVisible() && p.signInButton.isVisible());
    EXPECT_TRUE(p.backButton.isVisible());
    EXPECT_FALSE(p.signInOptions.isVisible());
    EXPECT_TRUE(primary(p.signInButton));

    // Both fields are still empty here, so the panel answers at once with the missing-fields text
    // in its error style. No settle is needed before reading the label.
    p.passwordSignIn();
    EXPECT_EQ(p.statusLabel.getText(), ui::text(Text::loginMissing));
    EXPECT_TRUE(p.statusIsError());
    p.emailEditor.setText("  ada@example.test ");
    p.passwordEditor.setText("   ");
    p.passwordEditor.setText("right");
    // Clears the agent's record so that the login counted below can only come from the next
    // attempt.
    rig.agent.forget();
    p.passwordSignIn();
    // Everything from here to settle() is checked before the agent's answer is applied. The
    // password leaves its field as soon as the request is made, whatever the outcome, while the
    // address stays exactly as typed, spaces included, so that the user can correct it.
    EXPECT_TRUE(p.passwordEditor.isEmpty());
    EXPECT_EQ(p.emailEditor.getText(), "  ada@example.test ");
    EXPECT_TRUE(p.loginPending());
    EXPECT_TRUE(p.spinner.isVisible());
    EXPECT_EQ(p.spinnerCaption.getText(), ui::text(Text::loginSigningIn));
    rig.settle();

    const auto logins = callsOf(rig.agent, MessageType::accountLogin);
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].payload, tvrc::loginPayload("ada@example.test", "right"));
    EXPECT_TRUE(p.isAccountKnown());
    EXPECT_TRUE(p.shellFace());
    ASSERT_NE(p.shellView(), nullptr);
    EXPECT_TRUE(p.shellView()->isVisible());
    EXPECT_FALSE(p.titleLabel.isVisible() || p.signInOptions.isVisible() || p.emailEditor.isVisible());
    EXPECT_EQ(p.accountEmail(), "ada@example.test");
    // One product in the session shows that the catalogue was read after the sign-in was accepted,
    // not just that the account became known.
    EXPECT_EQ(p.shellView()->currentSession().products.size(), 1u);
    EXPECT_FALSE(p.loginPending());

    // Choosing a method while signed in changes nothing, not even the field.
    p.passwordEditor.setText("kept");
    // Outside the shell this call would open a listener and wait on the browser. With an account
    // known it must return before touching anything, which the kept password text and the absent
    // site wait both show.
    p.chooseSignIn("site");
    EXPECT_EQ(p.passwordEditor.getText(), "kept");
    EXPECT_FALSE(p.siteWaiting());
    p.passwordEditor.clear();

    ASSERT_TRUE(p.shellView()->actions.signOut);
    p.shellView()->actions.signOut();
    rig.settle();
    EXPECT_FALSE(p.isAccountKnown());
    EXPECT_TRUE(p.signInOptions.isVisible());
    EXPECT_FALSE(p.passwordMode());
    // Signing out hides the shell view but does not destroy it, so the pointer stays valid and
    // only its visibility changes.
    ASSERT_NE(p.shellView(), nullptr);
    EXPECT_FALSE(p.shellView()->isVisible());
    // The logout is the last request sent: the panel goes back to the methods on that answer alone
    // and does not ask for the status again.
    EXPECT_EQ(rig.agent.types().back(), MessageType::accountLogout);
}

// The agent's answers are applied as soon as the reading's worker ends,
// not at the timer's next tick: with the timer stopped, the start's status
// reading still shows the methods and a sign-in still reaches the shell.
TEST(PanelFaces, AReadingIsAppliedWhenItsWorkerEndsWithoutWaitingForATick) {
    PanelRig rig;
    auto& p = *rig.panel;
    // Runs a request, turns the timer off and pumps messages in 5 ms steps until the result shows.
    // The timer is stopped after asking, so a timer the request itself started is off too, and no
    // tick can slip in between because messages are only handled inside pump(). If nothing is
    // applied within 5 seconds the last call to applied() gives false, so a failure ends the test
    // and does not hang it.
    const auto appliedWithoutTick = [&](const std::function<void()>& ask, const std::function<bool()>& applied) {
        ask();
        p.stopTimer();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!applied() && std::chrono::steady_clock::now() < end) look_tests::pump(5);
        return applied();
    };
    EXPECT_TRUE(appliedWithoutTick([&] { p.refreshAccountOnce(); },
                                   [&] { return p.firstReadDone() && p.signInOptions.isVisible(); }));
    // Applying the answer must also free the panel for the next request. Otherwise the sign-in
    // below would meet a busy panel.
    EXPECT_FALSE(p.busy());

    p.chooseSignIn("password");
    p.emailEditor.setText("ada@example.test");
    p.passwordEditor.setText("right");
    EXPECT_TRUE(appliedWithoutTick([&] { p.passwordSignIn(); },
                                   [&] { return p.shellView() != nullptr && p.shellView()->isVisible(); }));
    EXPECT_TRUE(p.isAccountKnown());
    EXPECT_EQ(p.shellView()->currentSession().products.size(), 1u);
}

// Covers two refusals that end with the same text: one given by the agent after a request, and one
// given by the panel itself before any request is made.
TEST(PanelFaces, WrongOrImpossibleCredentialsStayOnTheForm) {
    PanelRig rig;
    auto& p = *rig.panel;
    rig.toConsole();
    p.chooseSignIn("password");
    p.emailEditor.setText("ada@example.test");
    p.passwordEditor.setText("wrong");
    p.passwordSignIn();
    rig.settle();
    EXPECT_FALSE(p.isAccountKnown());
    EXPECT_TRUE(p.passwordMode());
    EXPECT_EQ(p.statusLabel.getText(), ui::text(Text::loginBadCredentials));
    EXPECT_TRUE(p.statusIsError());

    // An address the agent could never take is refused here, without a request.
    rig.agent.forget();
    // In UTF-8 the letter takes two bytes, so 257 of them make 514 bytes, and the 13 characters of
    // the domain part bring the address to 527. The length is therefore beyond the limit in
    // characters and in bytes alike.
    p.emailEditor.setText(juce::String::repeatedString("é", 257) + "@example.test");
    p.passwordEditor.setText("right");
    // The refusal has to end as a message on the form. An exception escaping from here would leave
    // a button's handler in the running program.
    EXPECT_NO_THROW(p.passwordSignIn());
    rig.settle();
    EXPECT_TRUE(callsOf(rig.agent, MessageType::accountLogin).empty());
    EXPECT_EQ(p.statusLabel.getText(), ui::text(Text::loginBadCredentials));
    // The password is emptied even when the attempt never left the panel, the same as for an
    // attempt that was sent.
    EXPECT_TRUE(p.passwordEditor.isEmpty());
}

TEST(PanelFaces, AMissingAgentIsStartedOnceThenReportedWithARetry) {
    PanelRig rig;
    auto& p = *rig.panel;
    // From here every request is answered as if no agent were running, whatever its type, so the
    // reading made after the agent's start fails as well.
    rig.agent.script = [](const Call&) { return answer(ReplyStatus::agentMissing); };
    p.refreshAccountOnce();
    rig.settle();
    look_tests::pump(100);  // the pause after the start, then the second reading
    rig.settle();
    // Two readings have failed by now but the agent was started once only: the second failure is
    // reported and does not lead to another start.
    EXPECT_EQ(rig.agentStarts, 1);
    EXPECT_TRUE(p.agentMissing());
    EXPECT_EQ(p.statusLabel.getText(), ui::text(Text::loginAgentStopped));
    EXPECT_TRUE(p.retryButton.isVisible());
    // In this state the form's fields show although no method was chosen. The sign-in button is
    // not marked primary, the methods are hidden, and choosing the password method is refused, so
    // passwordMode() stays false.
    EXPECT_TRUE(p.emailEditor.isVisible());
    EXPECT_FALSE(p.signInOptions.isVisible());
    EXPECT_FALSE(primary(p.signInButton));
    p.chooseSignIn("password");
    EXPECT_FALSE(p.passwordMode());

    rig.agent.script = [&](const Call& c) { return rig.agent.standard(c); };
    // triggerClick() posts the click as a message and returns before it is handled. The pump lets
    // the click arrive, so that settle() has a running request to wait for.
    p.retryButton.triggerClick();
    look_tests::pump(20);
    rig.settle();
    // The retry starts the agent once more, even though the script already answers normally at
    // this point. Each round asked for by the user gets its own start, which makes two in all.
    EXPECT_EQ(rig.agentStarts, 2);
    EXPECT_FALSE(p.agentMissing());
    EXPECT_TRUE(p.signInOptions.isVisible());
}

// A timeout is treated differently from a missing agent: the panel announces that it will check
// again, offers the retry at once, and hides both the fields and the methods. The clock is moved
// by hand, so no real waiting takes place.
TEST(PanelFaces, AnUnreachableAgentIsRecheckedOnTheSchedule) {
    PanelRig rig;
    auto& p = *rig.panel;
    rig.agent.script = [](const Call&) { return answer(ReplyStatus::timeout); };
    p.refreshAccountOnce();
    rig.settle();
    EXPECT_TRUE(p.rechecking());
    EXPECT_EQ(p.statusLabel.getText(), ui::text(Text::loginRechecking));
    EXPECT_TRUE(p.retryButton.isVisible());
    EXPECT_FALSE(p.emailEditor.isVisible() || p.signInOptions.isVisible());
    EXPECT_EQ(p.schedule().next, rig.clock + 5000);

    rig.agent.forget();
    // The clock has not moved since the schedule was set, so the reading is still 5000 ms away and
    // this call must send nothing.
    p.periodicWork(true, false);
    EXPECT_TRUE(rig.agent.types().empty());
    // Brings the clock exactly to the planned moment, which is enough to start the reading. It
    // times out again, so the next one is planned 15000 ms after this moment, not another 5000.
    rig.clock += 5000;
    p.periodicWork(true, false);
    rig.settle();
    EXPECT_EQ(rig.agent.types(), (std::vector<MessageType>{MessageType::accountStatus}));
    EXPECT_EQ(p.schedule().next, rig.clock + 15000);  // the second quick plan

    rig.agent.script = [&](const Call& c) { return rig.agent.standard(c); };
    p.retryButton.triggerClick();
    rig.settle();
    EXPECT_FALSE(p.rechecking());
    EXPECT_TRUE(p.signInOptions.isVisible());
}

// One exchange with the listener; its whole answer.
std::string askListener(int port, const std::string& request) {
    // Returns an empty string when the connection fails, which callBack() meets as an answer
    // without a redirect. Connecting, sending and receiving all block, so this must not run on the
    // thread that pumps the panel's messages.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::string answer;
    if (::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        (void)::send(s, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[512];
        // Reads pieces of up to 512 bytes until recv() gives 0, when the listener has closed the
        // connection, or a negative value on an error. The length is passed to append() because
        // the buffer has no terminating zero.
        for (ssize_t n; (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(s);
    return answer;
}

// Opens the start address as the browser does, then calls the loopback
// callback as the site would, from another thread.
void callBack(const std::string& start, bool cancel) {
    const int port = juce::URL(start).getPort();
    // The thread copies the port and the flag, since it is detached and can outlive this function
    // and the string it was given. The caller is then free to pump messages while the exchange
    // goes on.
    std::thread([port, cancel] {
        // Holds the last header and the empty line that ends a request, so it has to come after
        // the request line in both requests below.
        const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        const std::string redirect = askListener(port, "GET /nexory/start HTTP/1.1\r\n" + host);
        const auto at = redirect.find("Location: ");
        // Without a redirect there is nothing to call back, so the thread ends quietly. The
        // waiting test then notices through its own deadline.
        if (at == std::string::npos) return;
        // "Location: " is 10 characters long, so the address starts at at + 10 and runs to the end
        // of that header line. With at = 30 and the line ending at 90, the 50 characters from 40
        // on are taken.
        const juce::URL url(redirect.substr(at + 10, redirect.find("\r\n", at) - at - 10));
        // The state is taken by position, as the second parameter of the redirect's query, so the
        // order of the parameters there matters. It goes back unchanged in the callback, which
        // ties that callback to this sign-in.
        const std::string state = url.getParameterValues()[1].toStdString();
        const std::string query = cancel ? "error=cancelled&state=" + state : "state=" + state + "&code=" + std::string(64, 'c');
        (void)askListener(port, "GET /nexory/callback?" + query + " HTTP/1.1\r\n" + host);
    }).detach();
}

// The first attempt is given up and the second completed, so the test also shows that an abandoned
// attempt leaves no trace: one login request is sent in total.
TEST(PanelFaces, BrowserSignInWaitsThenSendsTheCodeWithItsVerifier) {
    PanelRig rig;
    auto& p = *rig.panel;
    rig.toConsole();
    p.chooseSignIn("site");
    EXPECT_TRUE(p.siteWaiting());
    EXPECT_TRUE(p.signInOptions.isWaiting());
    EXPECT_TRUE(p.signInOptions.cancelButton.isVisible());
    EXPECT_FALSE(p.createLink->isVisible());
    // The opener was given one loopback address for this attempt. Each new attempt adds its own
    // entry, which is why the callback further down uses the second one.
    ASSERT_EQ(rig.connectAddresses.size(), 1u);
    EXPECT_TRUE(rig.connectAddresses[0].starts_with("http://127.0.0.1:"));
    EXPECT_TRUE(rig.connectAddresses[0].ends_with("/nexory/start"));

    // Choosing another method stops the listener: the callback finds nobody.
    p.chooseSignIn("password");
    EXPECT_FALSE(p.siteWaiting());
    EXPECT_FALSE(p.browserSignIn().waiting());
    p.chooseSignIn("site");
    ASSERT_EQ(rig.connectAddresses.size(), 2u);
    callBack(rig.connectAddresses[1], false);
    // The callback comes from another thread and its result is applied through the message loop,
    // so the test has to keep pumping. The 5 second limit turns a lost callback into a failed
    // check.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!p.isAccountKnown() && std::chrono::steady_clock::now() < end) look_tests::pump(20);
    rig.settle();
    EXPECT_TRUE(p.isAccountKnown());
    EXPECT_FALSE(p.siteWaiting());
    const auto logins = callsOf(rig.agent, MessageType::accountLogin);
    ASSERT_EQ(logins.size(), 1u);
    // The payload has 5 leading bytes, then the 64 of the code at positions 5 to 68, then 64 more
    // at 69 to 132, and 5 + 64 + 64 = 133. The size is asserted first because the slice below
    // would otherwise read outside the vector.
    ASSERT_EQ(logins[0].payload.size(), 133u);
    EXPECT_EQ(std::string(logins[0].payload.begin() + 5, logins[0].payload.begin() + 69), std::string(64, 'c'));
    // The account the browser signed in is named, on the shell.
    ASSERT_NE(p.shellView(), nullptr);
    // Stays empty if the shell shows no toast, and the comparison then fails with a readable
    // difference. Hidden toasts are passed over, since they may hold an older message.
    juce::String shown;
    for (auto* child : p.shellView()->getChildren())
        if (auto* toast = dynamic_cast<ui::Toast*>(child); toast != nullptr && toast->isVisible()) shown = toast->message();
    EXPECT_EQ(shown, ui::textWith(Text::loginSignedInAs, {{"email", "ada@example.test"}}));
}

TEST(PanelFaces, ABrowserResultWithoutACodeReturnsToTheMethods) {
    PanelRig rig;
    auto& p = *rig.panel;
    rig.toConsole();
    p.chooseSignIn("site");
    // Hands the panel a browser result directly, without the network. The first two values are the
    // code and its companion, empty here, and the third is the reason. A cancel is the user's own
    // doing, so it ends the wait without a toast or a status line, while the timeout below leaves
    // both.
    p.codeSignIn("", "", "cancelled");
    EXPECT_FALSE(p.siteWaiting());
    EXPECT_FALSE(p.toast.isVisible());
    EXPECT_TRUE(p.signInOptions.isVisible() && !p.signInOptions.isWaiting());
    EXPECT_FALSE(p.statusLabel.isVisible() && p.statusLabel.getText().isNotEmpty());
    p.chooseSignIn("site");
    p.codeSignIn("", "", "timeout");
    EXPECT_TRUE(p.toast.isVisible());
    EXPECT_EQ(p.toast.message(), ui::text(Text::loginSiteFailed));
    // Left on the card above the way to try again, at the window's smallest
    // and usual sizes (compact and wide console), until the next attempt.
    for (const auto size : {juce::Point<int>(900, 560), juce::Point<int>(1280, 800)}) {
        p.setBounds(0, 0, size.x, size.y);
        // The layout is worked out again for the new size before any bounds are read. The status
        // line must then lie between the bottom of the title and the top of the methods, and both
        // the line and the methods must be inside the card.
        p.refreshLayout();
        EXPECT_TRUE(p.statusLabel.isVisible()) << size.toString();
        EXPECT_EQ(p.statusLabel.getText(), ui::text(Text::loginSiteFailed));
        EXPECT_EQ(p.statusLabel.findColour(juce::Label::textColourId), appearance::colours().errorText);
        const auto line = p.statusLabel.getBounds();
        EXPECT_LE(line.getBottom(), p.signInOptions.getY()) << size.toString();
        EXPECT_GE(line.getY(), p.titleLabel.getBottom()) << size.toString();
        EXPECT_TRUE(p.cardArea().contains(line)) << size.toString() << " " << p.cardArea().toString();
        EXPECT_TRUE(p.cardArea().contains(p.signInOptions.getBounds())) << size.toString();
    }
    p.chooseSignIn("site");
    EXPECT_TRUE(p.statusLabel.getText().isEmpty());
    p.codeSignIn("", "", "cancelled");
    // A code that is not 64 lower-case digits is never sent.
    p.codeSignIn(std::string(64, 'C'), std::string(64, 'a'), "");
    // Gives a wrongly sent request time to reach the record, since checking for its absence
    // straight away would prove nothing.
    rig.settle();
    EXPECT_TRUE(callsOf(rig.agent, MessageType::accountLogin).empty());

    // The browser could not be opened: no passing toast but the address to
    // copy and open by hand, on which the sign-in waits.
    rig.panel.reset();
    // The reset has destroyed the panel that p refers to, so p must not be used from here on and
    // the rest goes through rig.panel.
    PanelParts parts = rig.parts();
    parts.browserOpener = [](const std::string&) { return false; };
    rig.panel = std::make_unique<NexoryPanel>(std::move(parts));
    rig.toConsole();
    // Hides any toast left from the first reading, so that the check below can only fail on one
    // raised by this attempt.
    rig.panel->toast.setVisible(false);
    rig.panel->chooseSignIn("site");
    EXPECT_TRUE(rig.panel->siteWaiting());
    EXPECT_FALSE(rig.panel->toast.isVisible());
    auto& options = rig.panel->signInOptions;
    EXPECT_TRUE(options.manualAddress().startsWith("http://127.0.0.1:")) << options.manualAddress();
    EXPECT_TRUE(options.manualAddress().endsWith("/nexory/start"));
    EXPECT_TRUE(options.copyButton.isVisible());
    EXPECT_EQ(options.waitingText.getText(), ui::text(Text::helpLinkFailed) + "\n" + options.manualAddress());
    // The waiting face now has two text lines and an extra button. Text, copy button and cancel
    // button must follow each other downwards without overlapping, and the last must still fit in
    // the component's height.
    EXPECT_LE(options.cancelButton.getBottom(), options.getHeight());
    EXPECT_GE(options.copyButton.getY(), options.waitingText.getBottom());
    EXPECT_GE(options.cancelButton.getY(), options.copyButton.getBottom());
}

TEST(PanelFaces, TheEmailCodeStepOpensInTheConsoleAndItsPayloadWaitsForNothingBusy) {
    PanelRig rig;
    auto& p = *rig.panel;
    rig.toConsole();
    p.chooseSignIn("email-code");
    EXPECT_TRUE(p.emailCodeMode());
    EXPECT_TRUE(p.emailCode.isVisible());
    EXPECT_FALSE(p.signInOptions.isVisible() || p.createLink->isVisible() || p.emailEditor.isVisible());
    p.emailCode.leaveButton.triggerClick();
    look_tests::pump(10);
    EXPECT_FALSE(p.emailCodeMode());
    EXPECT_TRUE(p.signInOptions.isVisible());

    // A payload that arrives while an account request runs is dropped.
    p.submit(MessageType::accountStatus, {});
    // The drop can only be tested while a request is really running, so the test stops here if the
    // panel is already free.
    ASSERT_TRUE(p.busy());
    std::vector<std::uint8_t> payload(133, 0x61);
    payload[0] = payload[1] = 0xFF;
    p.emailCode.onLoginPayload(payload);
    rig.settle();
    EXPECT_TRUE(callsOf(rig.agent, MessageType::accountLogin).empty());
    // The same payload is accepted once the panel is free. The total of one login also shows that
    // the first was discarded, not queued for later.
    p.emailCode.onLoginPayload(payload);
    rig.settle();
    EXPECT_EQ(callsOf(rig.agent, MessageType::accountLogin).size(), 1u);
    EXPECT_TRUE(p.isAccountKnown());
}

// The first argument of periodicWork() says whether the panel is visible, which decides how long a
// signed-in reading may wait. onRefreshStarted counts the periodic readings alone, so the two
// counters together tell them from those the shell asks for.
TEST(PanelFaces, APeriodicRefreshWhileSignedInFollowsTheSchedule) {
    PanelRig rig;
    auto& p = *rig.panel;
    int refreshStarts = 0;
    p.onRefreshStarted = [&] { ++refreshStarts; };
    rig.agent.signedInNow = true;
    rig.toConsole();
    ASSERT_TRUE(p.isAccountKnown());
    EXPECT_EQ(p.schedule().base, rig.clock);  // a complete reading restarts the schedule

    rig.agent.forget();
    // 900000 ms is 15 minutes. The wait must be exceeded, not just reached: at exactly 900000
    // nothing is sent, and one millisecond later the status and then the catalogue are read.
    rig.clock += 900000;
    p.periodicWork(true, false);
    EXPECT_TRUE(rig.agent.types().empty());
    rig.clock += 1;
    p.periodicWork(true, false);
    rig.settle();
    EXPECT_EQ(rig.agent.types(), (std::vector<MessageType>{MessageType::accountStatus, MessageType::catalogQuery}));
    EXPECT_EQ(refreshStarts, 1);

    // A refresh the shell asks for is no periodic one.
    rig.agent.forget();
    p.shellView()->requestRead();
    p.periodicWork(true, false);
    rig.settle();
    // One status and one catalogue request: the periodic call made while the shell's reading was
    // wanted did not add a second reading of its own.
    EXPECT_EQ(rig.agent.types().size(), 2u);
    EXPECT_EQ(refreshStarts, 1);

    // Hidden, the reading waits four hours.
    rig.agent.forget();
    // This much time would start a reading in a visible panel, as above. Hidden, the same panel
    // stays silent until the further 14400000 ms, four hours, have gone by.
    rig.clock += 900001;
    p.periodicWork(false, false);
    EXPECT_TRUE(rig.agent.types().empty());
    rig.clock += 14400000;
    p.periodicWork(false, false);
    rig.settle();
    EXPECT_EQ(rig.agent.types().size(), 2u);
    EXPECT_EQ(refreshStarts, 2);
}

// At rest the timer sleeps until the periodic reading is due (within the
// longest rest) and the reading starts at that moment, not a tick later.
TEST(PanelFaces, AtRestTheTimerSleepsUntilTheReadingIsDue) {
    PanelRig rig;
    auto& p = *rig.panel;
    rig.agent.signedInNow = true;
    rig.toConsole();
    ASSERT_TRUE(p.isAccountKnown());
    // Kept before any further reading, because each complete one moves the base and the times
    // below are counted from this one.
    const std::int64_t base = p.schedule().base;
    p.timerCallback();
    EXPECT_EQ(p.getTimerInterval(), NexoryPanel::longRestMs) << "hidden, the reading is four hours off";

    rig.agent.forget();
    // A hidden reading is due once more than 14400000 ms have passed, so at base + 14400001.
    // Standing 20000 ms before that, the timer must be set to exactly 20000.
    rig.clock = base + 14400001 - 20000;
    p.timerCallback();
    EXPECT_EQ(p.getTimerInterval(), 20000);
    // One millisecond is left, but the interval does not drop to 1: it is held at the quick tick.
    // The next call, with the clock at the due moment, starts the reading.
    rig.clock += 19999;
    p.timerCallback();
    EXPECT_TRUE(rig.agent.types().empty()) << "not before its moment";
    EXPECT_EQ(p.getTimerInterval(), NexoryPanel::tickMs) << "the shortest wait is a quick tick";
    rig.clock += 1;
    p.timerCallback();
    rig.settle();
    EXPECT_EQ(rig.agent.types(), (std::vector<MessageType>{MessageType::accountStatus, MessageType::catalogQuery}));
    p.timerCallback();
    EXPECT_EQ(p.getTimerInterval(), NexoryPanel::longRestMs) << "the schedule starts again";
}

// Three conditions must hold together: 30000 ms since the last reading, empty fields and a wake,
// which is the second argument. Each of the first three calls lacks exactly one of them and must
// send nothing, and the last has all three.
TEST(PanelFaces, SignedOutTheStatusIsAskedAgainOnAWakeWithEmptyFields) {
    PanelRig rig;
    auto& p = *rig.panel;
    rig.toConsole();
    rig.agent.forget();
    rig.clock += 29999;
    p.periodicWork(true, true);
    EXPECT_TRUE(rig.agent.types().empty());
    rig.clock += 1;
    p.chooseSignIn("password");
    p.emailEditor.setText("a");
    p.periodicWork(true, true);
    EXPECT_TRUE(rig.agent.types().empty());
    p.emailEditor.clear();
    p.periodicWork(true, false);
    EXPECT_TRUE(rig.agent.types().empty());
    p.periodicWork(true, true);
    rig.settle();
    EXPECT_EQ(rig.agent.types(), (std::vector<MessageType>{MessageType::accountStatus}));
}

// Both choices are pending at once here. The appearance choice exists as soon as the theme is
// configured but stays hidden until the language is answered, and the sign-in methods wait for
// both.
TEST(PanelFaces, TheLanguageChoiceComesFirstThenTheAppearanceChoice) {
    PanelRig rig(true, true);
    auto& p = *rig.panel;
    int choices = 0;
    p.onChoiceMade = [&] { ++choices; };
    rig.toConsole();
    EXPECT_TRUE(p.languageChoiceShown());
    EXPECT_TRUE(p.frenchButton.isVisible() && p.englishButton.isVisible() && p.languageLead.isVisible());
    EXPECT_FALSE(p.signInOptions.isVisible());
    EXPECT_EQ(p.titleLabel.getText(), ui::text(Text::languageTitle));

    testing_support::TempMachine machine;
    const std::string folder = "C:\\Users\\Public\\Harbelle Nexory";
    p.configureTheme(folder, true);
    ASSERT_TRUE(p.themeChoiceShown());
    EXPECT_FALSE(p.themeChooser()->isVisible());

    // The choice is passed to the rig's callback and also changes the language used by the whole
    // process, so the texts compared after this are the English ones.
    p.englishButton.triggerClick();
    look_tests::pump(10);
    EXPECT_EQ(rig.languages, (std::vector<appearance::Language>{appearance::Language::english}));
    EXPECT_EQ(appearance::currentLanguage.load(), appearance::Language::english);
    EXPECT_TRUE(p.themeChooser()->isVisible());
    EXPECT_FALSE(p.titleLabel.isVisible() || p.signInOptions.isVisible());

    // Card 0 is the light appearance: it turns the dark theme off and writes "light" to the file
    // read below. The two answers together call onChoiceMade once.
    p.themeChooser()->card(0).triggerClick();
    look_tests::pump(20);
    EXPECT_FALSE(p.themeChoiceShown());
    EXPECT_FALSE(appearance::darkTheme());
    EXPECT_EQ(choices, 1);
    EXPECT_TRUE(p.signInOptions.isVisible());
    EXPECT_EQ(p.titleLabel.getText(), ui::text(p.wideLayout() ? Text::loginMemberTitle : Text::loginTitle));
    const auto saved = platform::readTextFile(folder + "\\studio-theme", 64);
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, "light");

    // Theme and language belong to the process, not to the panel, so they are put back for the
    // tests that run after this one in the same program.
    appearance::applyStudioTheme(true);
    appearance::currentLanguage = appearance::Language::french;
}

TEST(PanelFaces, TheAppearancePicturesFollowTheLanguageChosenAfterTheyWereMade) {
    PanelRig rig(true, true);
    auto& p = *rig.panel;
    appearance::currentLanguage = appearance::Language::english;
    rig.toConsole();
    testing_support::TempMachine machine;
    p.configureTheme("C:\\Users\\Public\\Harbelle Nexory", true);
    ASSERT_TRUE(p.themeChoiceShown());
    // A juce::Image shares its pixels when it is copied. Only createCopy() gives a picture that
    // keeps the English drawing if the preview is drawn again in place.
    const juce::Image english = p.themeChooser()->preview(1).createCopy();

    p.frenchButton.triggerClick();
    look_tests::pump(10);
    ASSERT_EQ(appearance::currentLanguage.load(), appearance::Language::french);
    // A chooser made after the change of language serves as the reference. Differing from the
    // English picture would only prove that something changed; matching this one proves that the
    // French text was drawn.
    const ui::ThemeChoice french([](bool) {}, nullptr);
    EXPECT_FALSE(look_tests::samePixels(p.themeChooser()->preview(1), english));
    EXPECT_TRUE(look_tests::samePixels(p.themeChooser()->preview(1), french.preview(1)));
    appearance::applyStudioTheme(true);
}

TEST(PanelFaces, AnAppearanceAnswerIsWrittenOnceAndAppliedOnce) {
    testing_support::TempMachine machine;
    PanelRig rig;
    auto& p = *rig.panel;
    int restyles = 0;
    p.onRestyled = [&] { ++restyles; };
    // These objects are reference counted, and the juce::var that wraps each of them takes over
    // its lifetime, so nothing here deletes them.
    auto* colors = new juce::DynamicObject();
    colors->setProperty("accent", "#3366FF");
    auto* document = new juce::DynamicObject();
    document->setProperty("appearanceVersion", 1);
    document->setProperty("colors", juce::var(colors));
    const juce::var answer = appearance::validate(juce::var(document));
    ASSERT_TRUE(answer.isObject());
    // Taken just before the answer is applied. The count must not move during the call, although
    // the file can be read back right after it: the message thread writes without waiting for a
    // disk sync.
    const int syncs = platform::diskSyncsMade();
    p.applyAppearance(answer, {});
    EXPECT_EQ(restyles, 1);
    EXPECT_EQ(platform::diskSyncsMade(), syncs) << "the message thread waited for the disk";
    const std::string file = appearance::appearanceFile();
    ASSERT_FALSE(file.empty());
    const auto written = platform::fileInfo(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(*platform::readTextFile(file, 1 << 20), appearance::compactText(answer));

    // Puts a measurable gap between the two calls, so that a second write of the same content
    // would show in the file's time.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p.applyAppearance(answer, {});
    EXPECT_EQ(restyles, 1);
    EXPECT_EQ(platform::fileInfo(file)->lastWriteTime, written->lastWriteTime);
    // A direct restyle with an empty value is always counted, which shows that the unchanged count
    // above came from the comparison of answers and not from a dead callback.
    p.restyle(juce::var());
    EXPECT_EQ(restyles, 2);
}

// The appearance "appearance.json" gave at start is the one the panel
// holds: a signed-out reading keeps it, the account's same answer neither
// writes the file nor restyles, and a new answer still does both.
TEST(PanelFaces, TheStartAppearanceHoldsUntilAnAnswerChangesIt) {
    testing_support::TempMachine machine;
    const auto documentWith = [](const char* accent) {
        auto* colors = new juce::DynamicObject();
        colors->setProperty("accent", accent);
        auto* document = new juce::DynamicObject();
        document->setProperty("appearanceVersion", 1);
        document->setProperty("colors", juce::var(colors));
        return appearance::validate(juce::var(document));
    };
    const juce::var stored = documentWith("#3366FF");
    ASSERT_TRUE(stored.isObject());
    appearance::apply(stored);  // as the start applies the file
    // Built after the stored appearance is applied, because the panel takes the appearance in
    // force at its creation as the one to compare later answers with.
    PanelRig rig;
    auto& p = *rig.panel;
    int restyles = 0;
    p.onRestyled = [&] { ++restyles; };
    juce::var answered = stored;
    // Only the catalogue answer is changed; the other requests get the standard replies. The
    // script holds a reference to answered, so assigning a new document to it later changes what
    // the next reading brings.
    rig.agent.script = [&](const Call& c) {
        if (c.type != MessageType::catalogQuery) return rig.agent.standard(c);
        Reply r = cataloguePage();
        const std::string facts =
            R"({"available": true, "products": [{"productId": "p1", "name": "P One", "inLibrary": true}], "appearance": )" +
            appearance::compactText(answered) + "}";
        r.payload.assign(facts.begin(), facts.end());
        return r;
    };
    const auto current = [] { return appearance::compactText(appearance::current().document); };
    const std::string file = appearance::appearanceFile();
    ASSERT_FALSE(file.empty());

    rig.toConsole();
    EXPECT_EQ(current(), appearance::compactText(stored));
    p.chooseSignIn("password");
    p.emailEditor.setText("ada@example.test");
    p.passwordEditor.setText("right");
    p.passwordSignIn();
    rig.settle();
    ASSERT_TRUE(p.shellFace());
    EXPECT_EQ(restyles, 0);
    EXPECT_EQ(current(), appearance::compactText(stored));
    // No file exists at all: apply() did not write one at the start, and the account's equal
    // answer gave the panel no reason to.
    EXPECT_FALSE(platform::fileInfo(file)) << "the same appearance written again";

    answered = documentWith("#CC5533");
    p.readAgain();
    rig.settle();
    EXPECT_EQ(restyles, 1);
    EXPECT_EQ(current(), appearance::compactText(answered));
    EXPECT_EQ(*platform::readTextFile(file, 1 << 20), appearance::compactText(answered));

    // The panel goes first, so that it is no longer there to react when the appearance shared by
    // the process is put back to its default.
    rig.panel.reset();
    appearance::apply(juce::var());
    appearance::applyStudioTheme(true);
}

TEST(AgentContact, NotesOfOneContact) {
    const auto reply = [](ReplyStatus s, const char* code = "", bool in = false) {
        Reply r = answer(s, code);
        r.affirmative = in;
        return r;
    };
    // reply, cause and lostBefore are what agentContactNote() is given, and trail, incidentCause
    // and lostAfter what it must return. A null trail means that nothing is noted for that
    // contact.
    struct Case {
        const char* what;
        MessageType type;
        Reply reply;
        const char* cause;
        bool lostBefore;
        const char* trail;
        std::string incidentCause;
        bool lostAfter;
    };
    // The rows also fix which input wins. An affirmative reply counts as contact even with a
    // storage error, but a cause from the closing check overrides even that: ok, affirmative and
    // "timeout" give "agent-lost". "agent-ok" is noted on the change from lost to reached, not on
    // each good answer.
    const Case cases[] = {
        {"first answer from a reachable agent", MessageType::accountStatus, reply(ReplyStatus::needsLogin), nullptr,
         true, "agent-ok", "", false},
        {"signed in, already reachable", MessageType::accountStatus, reply(ReplyStatus::ok, "", true), nullptr, false,
         nullptr, "", false},
        {"no network", MessageType::accountStatus, reply(ReplyStatus::needsNetwork), nullptr, false, "network-error", "",
         false},
        {"interrupted", MessageType::accountLogin, reply(ReplyStatus::timeout, "AGENT_INTERRUPTED"), nullptr, false,
         "agent-lost", "interrupted", true},
        {"missing", MessageType::accountStatus, reply(ReplyStatus::agentMissing), nullptr, false, "agent-lost", "missing",
         true},
        {"stored sign-in unreadable", MessageType::accountStatus, reply(ReplyStatus::storageError), nullptr, false,
         "agent-lost", "storage", true},
        {"integrity", MessageType::accountStatus, reply(ReplyStatus::integrityFailure), nullptr, false, "agent-lost",
         "integrity", true},
        {"signed in whatever the status", MessageType::accountStatus, reply(ReplyStatus::storageError, "", true),
         nullptr, false, nullptr, "", false},
        {"the closing check's cause counts", MessageType::accountStatus, reply(ReplyStatus::ok, "", true), "timeout",
         false, "agent-lost", "timeout", true},
        {"a sign-out never notes", MessageType::accountLogout, reply(ReplyStatus::agentMissing), nullptr, false, nullptr,
         "", false},
    };
    for (const auto& c : cases) {
        const auto note = agentContactNote(c.type, c.reply, c.cause, c.lostBefore, false, false);
        // EXPECT_STREQ accepts null pointers and treats two of them as equal, so the rows without
        // a trail need no separate check.
        EXPECT_STREQ(note.trail, c.trail) << c.what;
        EXPECT_EQ(note.cause, c.incidentCause) << c.what;
        EXPECT_EQ(note.lost, c.lostAfter) << c.what;
    }
    const Reply lost = reply(ReplyStatus::agentMissing);
    // The same lost contact is placed in a phase by the last two flags: the first gives "signin",
    // the second "session", and with neither it falls to "startup".
    EXPECT_STREQ(agentContactNote(MessageType::accountLogin, lost, nullptr, false, true, false).phase, "signin");
    EXPECT_STREQ(agentContactNote(MessageType::accountStatus, lost, nullptr, false, false, true).phase, "session");
    EXPECT_STREQ(agentContactNote(MessageType::accountStatus, lost, nullptr, false, false, false).phase, "startup");
}

TEST(AgentContact, VaultMessage) {
    // No PanelRig is made in this test, so the GUI has to be started here before any text is
    // looked up.
    look_tests::startGui();
    const juce::String lost = ui::text(Text::loginSignInLostWin);
    EXPECT_EQ(vaultMessage(answer(ReplyStatus::storageError, "COFFRE_INDISPONIBLE")), lost);
    EXPECT_EQ(vaultMessage(answer(ReplyStatus::storageError, "COFFRE_INDISPONIBLE_TPM")), lost);
    EXPECT_EQ(vaultMessage(answer(ReplyStatus::storageError, "COFFRE_MAC_INDISPONIBLE")), lost);
    // The last two checks change one part each: another code under the same status, then a known
    // code under another status. The special message needs both the storage error and one of the
    // three codes.
    EXPECT_NE(vaultMessage(answer(ReplyStatus::storageError, "ACCOUNT_NOT_SAVED")), lost);
    EXPECT_NE(vaultMessage(answer(ReplyStatus::integrityFailure, "COFFRE_INDISPONIBLE")), lost);
}

}  // namespace

namespace {

// An inbox that only records what the panel tells it.
class RecordingInbox : public inbox::Inbox {
public:
    // These overrides start nothing and report success, so no list, thread or picture work runs
    // during the test. The account key, agent version and active flag it reads are inherited
    // members that the panel sets directly.
    bool accountCheck(const juce::String&) override { return true; }
    void startList() override { ++lists; }
    void startThread(const juce::String&) override {}
    void startReply(const juce::String&, const inbox::Outgoing&) override {}
    void startWrite(supportsend::Draft) override {}
    void startPicture(const juce::String&, int, const juce::Image&) override {}
    void startPicture(const juce::String&, int, const std::string&) override {}
    void cancelAll() override {}
    inbox::ReadMarks readMarks(const juce::String&) override { return {}; }
    bool writeMarks(const juce::String&) override { return true; }
    void timerCallback() override {}
    int lists = 0;
};

TEST(PanelFaces, TheInboxLearnsWhoIsSignedInAndTicksOnlyThen) {
    // Declared before the rig so that it is destroyed after it: the panel keeps a plain pointer to
    // this object.
    RecordingInbox box;
    PanelRig rig(false);
    PanelParts parts = rig.parts();
    parts.inbox = &box;
    rig.panel = std::make_unique<NexoryPanel>(std::move(parts));
    auto& p = *rig.panel;
    rig.toConsole();
    p.periodicWork(true, false);
    // The panel is reported as visible here, yet the inbox stays inactive, because nobody is
    // signed in. Further down the account is known and the flag follows visibility alone.
    EXPECT_TRUE(box.accountKey.isEmpty());
    EXPECT_FALSE(box.active);

    rig.agent.signedInNow = true;
    // Asks for the status directly, since the panel's own first reading is already done and would
    // not be repeated. The answer names the account and carries the agent's version on to the
    // inbox.
    p.submit(MessageType::accountStatus, {});
    rig.settle();
    EXPECT_EQ(box.accountKey, "ada@example.test");
    EXPECT_EQ(box.agentVersion, "1.0.64");
    p.periodicWork(true, false);
    EXPECT_TRUE(box.active);
    p.periodicWork(false, false);
    EXPECT_FALSE(box.active);

    p.shellView()->actions.signOut();
    rig.settle();
    EXPECT_TRUE(box.accountKey.isEmpty());
}

// A console link the browser does not open ("Create an account") is left
// where it can be copied: the help card opens with the address and its copy
// button, not only a toast that goes after a few seconds.
TEST(PanelFaces, AConsoleLinkThatDoesNotOpenIsLeftInTheHelpCard) {
    PanelRig rig(false);
    // Here p is the set of parts, not the panel. It is moved into the new panel and must not be
    // read afterwards.
    auto p = rig.parts();
    p.helpCard = true;
    p.openLink = [](const juce::String&) { return false; };
    rig.panel = std::make_unique<NexoryPanel>(std::move(p));
    auto& panel = *rig.panel;
    rig.toConsole();
    ASSERT_NE(panel.createLink, nullptr);
    panel.createLink->triggerClick();
    rig.settle();
    EXPECT_TRUE(panel.helpCardOpen());
    ASSERT_NE(panel.shellView(), nullptr);
    // The help state is reached through the shell's actions although nobody is signed in: the
    // failed link is stored there, and the card takes it from the same place.
    const auto help = panel.shellView()->actions.help;
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->failedLink.endsWith("/register"));
    ASSERT_NE(panel.helpCard, nullptr);
    bool copyShown = false;
    // Looks for the copy button by its visible name among the card's direct children. One match is
    // enough, and the flag keeps it while the loop goes on.
    for (auto* child : panel.helpCard->getChildren())
        copyShown = copyShown || (child->isVisible() && child->getName() == ui::text(Text::helpLinkCopy));
    EXPECT_TRUE(copyShown);
}

}  // namespace
