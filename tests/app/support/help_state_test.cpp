// The help state: the diagnostic's run and its result, the send with its
// keys, waits and refusals, the agent version gates and the link opening.
#include <gtest/gtest.h>

#include "app/support/help_tips.h"
#include "tests/app/support/help_test_support.h"

namespace help_testing {
namespace {

// A help state whose surroundings the test controls. Time is the millis field, moved by hand, so
// waits of minutes pass at once. The agent reports 0.2.70, which is enough to send from the
// application, and each usage call becomes an "action outcome" line. The services are declared
// ahead of the state, so they are there before it and outlive it.
struct Rig {
    Services services;
    std::uint32_t millis = 5000000;
    std::unique_ptr<ui::HelpState> state;
    juce::StringArray usage;

    Rig() {
        state = std::make_unique<ui::HelpState>([this] { return millis; });
        state->agentFacts = [] {
            diagnostic::AgentFacts facts;
            facts.agentVersion = "0.2.70";
            return facts;
        };
        state->usageAction = [this](const std::string& action, const std::string& outcome, long long) {
            usage.add(juce::String(action) + " " + outcome);
        };
        // No inbox by default, so no picture can hold up a send; the picture test puts its own in
        // place.
        state->pictureInbox = [] { return static_cast<inbox::Inbox*>(nullptr); };
    }

    // The editor tells of a change through the message loop.
    void write(const juce::String& text) {
        state->message.setText(text, juce::sendNotification);
        look_tests::pump(5);
    }
};

TEST(HelpState, TheSameTextReusesItsKeysAndAnotherTextOrASentRequestGetsNewOnes) {
    Rig rig;
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
    rig.write("My plug-in does not open.");
    // Each answer serves one send: it is given again before every try that should fail, and the
    // try without one is accepted.
    rig.services.answer({supportsend::failed, 0, {}, 0, "no answer"});
    ASSERT_TRUE(sendAndWait(*rig.state));
    const auto first = rig.services.lastDraft();
    EXPECT_EQ(first.requestKey.size(), 36u);
    EXPECT_NE(first.requestKey, first.diagnosticKey);
    EXPECT_EQ(first.appVersion, "1.0.64");
    EXPECT_EQ(first.message, "My plug-in does not open.");
    ASSERT_TRUE(first.diagnostic.has_value());
    EXPECT_EQ(first.diagnostic->text, "rapport");
    ASSERT_TRUE(rig.state->lastError.has_value());
    EXPECT_EQ(rig.state->phase, ui::HelpState::result);  // the message stays for another try

    rig.services.answer({supportsend::failed, 0, {}, 0, "no answer"});
    ASSERT_TRUE(sendAndWait(*rig.state));
    // After a failed try the same words go out under the same two keys, so both tries are marked
    // as one request.
    EXPECT_EQ(rig.services.lastDraft().requestKey, first.requestKey);
    EXPECT_EQ(rig.services.lastDraft().diagnosticKey, first.diagnosticKey);

    // Only the last character differs, and that is enough to renew both keys.
    rig.write("My plug-in does not open!");
    rig.services.answer({supportsend::failed, 0, {}, 0, "no answer"});
    ASSERT_TRUE(sendAndWait(*rig.state));
    EXPECT_NE(rig.services.lastDraft().requestKey, first.requestKey);
    EXPECT_NE(rig.services.lastDraft().diagnosticKey, first.diagnosticKey);
    // Kept for the end of the test, where the same words are sent again as a new request.
    const auto changed = rig.services.lastDraft();

    ASSERT_TRUE(sendAndWait(*rig.state));  // taken this time
    EXPECT_EQ(rig.state->phase, ui::HelpState::sent);
    EXPECT_EQ(rig.state->requestNumber, 4812);
    EXPECT_TRUE(rig.state->message.isEmpty());
    EXPECT_FALSE(rig.state->reportAvailable());  // the report went with it
    // One line per try: three failures and the one that was taken.
    EXPECT_EQ(rig.usage, (juce::StringArray{"diagnostic-send failed", "diagnostic-send failed",
                                            "diagnostic-send failed", "diagnostic-send ok"}));

    // The same words in a new request still get new keys.
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
    rig.write("My plug-in does not open!");
    ASSERT_TRUE(sendAndWait(*rig.state));
    // Compared with the draft of the same words. The text alone would have kept the key; the
    // accepted send in between is what renews it.
    EXPECT_NE(rig.services.lastDraft().requestKey, changed.requestKey);
}

TEST(HelpState, ARateLimitWaitsItsMinutesAndStaysShownWhileTheMessageChanges) {
    Rig rig;
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
    rig.write("Nothing installs any more.");
    rig.services.answer({supportsend::rateLimited, 0, {}, 90, "http 429"});
    ASSERT_TRUE(sendAndWait(*rig.state));
    // Minutes are rounded up: 90 seconds show as 2, the 59 left after the next step show as 1, and
    // 0 appears only when nothing is left.
    EXPECT_EQ(rig.state->retryMinutes(), 2);
    rig.millis += 31000;  // 59 s left
    EXPECT_EQ(rig.state->retryMinutes(), 1);

    // While it waits, a send goes nowhere; editing keeps the wait's text.
    const auto sent = rig.services.drafts();
    rig.write("Nothing installs any more, since Monday.");
    ASSERT_TRUE(rig.state->lastError.has_value());
    rig.state->send({}, {});
    look_tests::pump(30);
    EXPECT_EQ(rig.services.drafts(), sent);
    EXPECT_EQ(rig.state->sending, nullptr);

    // Exactly the rest of the wait: 31000 + 59000 = 90000 ms. At that very moment sending is open
    // again.
    rig.millis += 59000;
    EXPECT_EQ(rig.state->retryMinutes(), 0);
    ASSERT_TRUE(sendAndWait(*rig.state));
    EXPECT_EQ(rig.services.drafts(), sent + 1);
    // An accepted send also clears the end time of the wait.
    EXPECT_EQ(rig.state->retryUntil, 0u);

    // Another failure's text goes as soon as the message changes.
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
    rig.write("Still nothing installs.");
    // A refusal without a wait: here the edit below takes the error away, whereas the rate limit's
    // text above outlived one.
    rig.services.answer({supportsend::messageInvalid, 0, {}, 0, "http 422"});
    ASSERT_TRUE(sendAndWait(*rig.state));
    ASSERT_TRUE(rig.state->lastError.has_value());
    rig.write("Still nothing installs at all.");
    EXPECT_FALSE(rig.state->lastError.has_value());
}

TEST(HelpState, ARefusedDiagnosticLetsTheNextSendGoWithoutIt) {
    Rig rig;
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
    EXPECT_TRUE(rig.state->reportAvailable());
    rig.write("The report is too big, it seems.");
    rig.services.answer({supportsend::diagnosticRefused, 0, {}, 0, "http 413"});
    ASSERT_TRUE(sendAndWait(*rig.state));
    // The refused try did carry the report. The refusal then sets withoutDiagnostic, which makes
    // the report unavailable though it was there before.
    EXPECT_TRUE(rig.services.lastDraft().diagnostic.has_value());
    EXPECT_TRUE(rig.state->withoutDiagnostic);
    EXPECT_FALSE(rig.state->reportAvailable());
    EXPECT_TRUE(rig.services.record->logged.contains("help: the request was not sent (http 413)"));

    ASSERT_TRUE(sendAndWait(*rig.state));
    EXPECT_FALSE(rig.services.lastDraft().diagnostic.has_value());
    // The second usage line, after the refused try at index 0. A send without the report is
    // counted as help-send, not diagnostic-send.
    EXPECT_EQ(rig.usage[1], "help-send ok");
}

TEST(HelpState, SendingFromTheApplicationStaysClosedForThirtyMinutes) {
    Rig rig;
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
    EXPECT_TRUE(rig.state->canSend("0.2.70"));
    rig.write("Sending seems closed.");
    rig.services.answer({supportsend::closed, 0, {}, 0, "http 503"});
    ASSERT_TRUE(sendAndWait(*rig.state));
    EXPECT_FALSE(rig.state->canSend("0.2.70"));
    // 1800000 ms are thirty minutes. At exactly that age sending is still closed and one
    // millisecond later it opens, unlike the rate limit, which is over at its exact end.
    rig.millis += 1800000;
    EXPECT_FALSE(rig.state->canSend("0.2.70"));
    rig.millis += 1;
    EXPECT_TRUE(rig.state->canSend("0.2.70"));
}

TEST(HelpState, TheAgentVersionOpensTheApplicationsSendAndTheAgentLog) {
    // 0.2.70 is the lowest version here that opens the gate. 1.0.0 passes although its last number
    // is smaller, so the parts count from the left. Two parts, an empty text or letters keep it
    // closed.
    const struct {
        const char* version;
        bool open;
    } cases[] = {{"0.2.69", false}, {"0.2.70", true}, {"1.0.0", true}, {"0.2", false}, {"", false}, {"abc", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Rig rig;
        // The lambda gets its own copy of the text, so it does not depend on the table row.
        const std::string version = c.version;
        rig.state->agentFacts = [version] {
            diagnostic::AgentFacts facts;
            facts.agentVersion = version;
            return facts;
        };
        ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
        EXPECT_EQ(rig.state->canSend(c.version), c.open);
        const auto options = rig.services.lastRun();
        // The run asks for the agent's log under the same condition that opens sending.
        EXPECT_EQ(static_cast<bool>(options.agentLog), c.open);
        EXPECT_EQ(options.choice, 2);
        EXPECT_FALSE(options.writeAbout);
    }
    // An agent that did not answer, or no send service: the site's form instead.
    Rig rig;
    // Known but not present stands for an agent that was asked and did not answer; its version,
    // though high enough, then does not count.
    rig.state->agentKnown = true;
    EXPECT_FALSE(rig.state->canSend("0.2.70"));
    rig.state->agentPresent = true;
    EXPECT_TRUE(rig.state->canSend("0.2.70"));
    // With the agent present and its version high enough, the missing send function alone closes
    // the way.
    help::services().sendRequest = nullptr;
    EXPECT_FALSE(rig.state->canSend("0.2.70"));
}

TEST(HelpState, ACheckAgainThatFindsNothingLeftShowsTheFixedTip) {
    Rig rig;
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({tip(8), tip(6)})));
    EXPECT_FALSE(rig.state->fixedTip.has_value());
    // Only a tip that was acted on can be shown as fixed. Of the two tips found, 8 is marked, and
    // 8 is the one that comes back as fixed below.
    rig.state->markActed(rig.state->advice.clientAdvice[0]);
    // The last argument makes this run a check-again, and its empty result is what proves the tip
    // fixed.
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({}), true));
    ASSERT_TRUE(rig.state->fixedTip.has_value());
    EXPECT_EQ(rig.state->fixedTip->code, 8);
    EXPECT_TRUE(rig.state->acted.empty());  // a new run forgets what was acted on
    const auto summary = ui::helpFacts(*rig.state);
    EXPECT_TRUE(summary.fixed);
    EXPECT_EQ(summary.title, ui::text(ui::Text::helpFixed));
    EXPECT_EQ(summary.text, ui::text(ui::Text::helpFixedNexory));

    // A partial check-again is no proof that it is fixed; a first run neither.
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({tip(6)})));
    // The true inside resultWith marks the result as partial, the last one makes the run a
    // check-again. Nothing was found, but not everything was looked at.
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({}, true), true));
    EXPECT_FALSE(rig.state->fixedTip.has_value());
    // The same empty result from an ordinary run, which has no earlier tip to call fixed.
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
    EXPECT_FALSE(rig.state->fixedTip.has_value());
}

TEST(HelpState, SendsOnlyFromTheResultWithAMessageOfOneSentence) {
    Rig rig;
    // The message is already long enough, so the two refusals below come from the phase alone.
    rig.write("A message long enough.");
    rig.state->send({}, {});  // no result yet
    rig.services.record->holdRuns = true;
    rig.state->startAllPlugins();
    rig.state->send({}, {});  // still running
    look_tests::pump(30);
    EXPECT_EQ(rig.services.drafts(), 0u);
    rig.services.record->holdRuns = false;
    ASSERT_TRUE(pumpUntil([&] { return rig.state->phase == ui::HelpState::result; }));

    // Four characters are too few and the five of "Ouch!" are enough, as the accepted draft at the
    // end shows.
    rig.write("Ouch");
    rig.state->send({}, {});
    EXPECT_TRUE(rig.state->tooShort);
    EXPECT_EQ(rig.state->sending, nullptr);
    rig.write("Ouch!");  // typing clears the too-short text
    EXPECT_FALSE(rig.state->tooShort);

    // A second send while one is on its way does nothing.
    rig.state->send({}, {});
    // Holds the send on its way, to show that the second call neither replaces it nor starts
    // another.
    const auto inFlight = rig.state->sending;
    ASSERT_NE(inFlight, nullptr);
    rig.state->send({}, {});
    EXPECT_EQ(rig.state->sending, inFlight);
    ASSERT_TRUE(pumpUntil([&] { return rig.state->sending == nullptr; }));
    // Of the five calls to send in this test, one reached the service.
    EXPECT_EQ(rig.services.drafts(), 1u);
    EXPECT_EQ(rig.services.lastDraft().message, "Ouch!");
}

TEST(HelpState, ADawThatIsNotAmongTheResultsGivesTheGeneralReportAndOneNote) {
    Rig rig;
    auto result = resultWith({});
    result.dawChoices = {{"ableton", "Ableton Live"}};
    // Writes its arguments into the text, so the draft shows how it was called: "names " for kept
    // project names, then the DAW, then " en" for language 1. The second of the pair is the JSON.
    result.render = [](bool names, const std::string& daw, int language) {
        return std::pair<juce::String, juce::String>{juce::String(names ? "names " : "") + daw + (language == 1 ? " en" : ""),
                                                     "{\"daw\":1}"};
    };
    ASSERT_TRUE(runToResult(*rig.state, rig.services, result));
    rig.write("It crashes in my DAW.");
    rig.state->daw = "ableton";
    rig.state->keepProjectNames = true;
    ASSERT_TRUE(sendAndWait(*rig.state));
    // The state holds the key "ableton", but the report was rendered with the name that goes with
    // it, Ableton Live.
    EXPECT_EQ(rig.services.lastDraft().diagnostic->text, "names Ableton Live");
    EXPECT_FALSE(rig.services.record->logged.contains("help: the DAW chosen could not be joined (report)"));

    ASSERT_TRUE(runToResult(*rig.state, rig.services, result));
    rig.write("It crashes in my other DAW.");
    // Not among the dawChoices of this result, so the send falls back on the general report, whose
    // text is "rapport", instead of giving up.
    rig.state->daw = "cubase";
    rig.services.answer({supportsend::failed, 0, {}, 0, "no answer"});
    ASSERT_TRUE(sendAndWait(*rig.state));
    EXPECT_EQ(rig.services.lastDraft().diagnostic->text, "rapport");
    int notes = 0;
    // Adds 1 for each line that matches. One in all means that the second send logged it once and
    // the first not at all.
    for (const auto& line : rig.services.record->logged) notes += line == "help: the DAW chosen could not be joined (report)";
    EXPECT_EQ(notes, 1);
}

TEST(HelpState, APictureStillBeingPreparedHoldsTheSend) {
    Rig rig;
    QuietInbox box;
    box.accountKey = "ana@example.test";
    box.imagesPerMessage = 3;
    rig.state->pictureInbox = [&box] { return static_cast<inbox::Inbox*>(&box); };
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({})));
    // Added but not yet prepared: send sees it as unfinished, sets picturesPending and starts
    // nothing.
    box.addPicture(inbox::helpKey, "C:\\Users\\ana\\Desktop\\shot.png");
    rig.write("See the picture, please.");
    rig.state->send({}, {});
    EXPECT_TRUE(rig.state->picturesPending);
    EXPECT_EQ(rig.state->sending, nullptr);

    auto made = std::make_shared<supportsend::Picture>();
    made->bytes = "png";
    // The prepared bytes are matched to their picture by the inbox key and the picture's number.
    // From here on nothing holds the send.
    box.pictureReady(inbox::helpKey, box.pictures(inbox::helpKey)[0].number, made, {});
    ASSERT_TRUE(sendAndWait(*rig.state));
    EXPECT_FALSE(rig.state->picturesPending);
    ASSERT_EQ(rig.services.lastDraft().pictures.size(), 1u);
    EXPECT_EQ(rig.services.lastDraft().pictures[0]->bytes, "png");
    EXPECT_TRUE(box.pictures(inbox::helpKey).empty());  // sent: the held pictures go
}

TEST(HelpState, StopCancelsTheRunAndTheNextStartBeginsAfresh) {
    Rig rig;
    rig.services.record->holdRuns = true;
    rig.state->startAllPlugins();
    EXPECT_TRUE(rig.state->diagnosticRunning());
    EXPECT_TRUE(rig.state->isTimerRunning());
    // Stop takes effect at once: the phase and the timer are checked without pumping the loop.
    rig.state->stop();
    EXPECT_EQ(rig.state->phase, ui::HelpState::before);
    EXPECT_FALSE(rig.state->isTimerRunning());
    rig.services.record->holdRuns = false;
    // Gives the released run time to end, so that a late result would show if the state still
    // listened to it.
    look_tests::pump(40);
    EXPECT_EQ(rig.state->phase, ui::HelpState::before);  // the cancelled run's result is dropped

    // One tip in the advice shows that the new run's result is taken and that nothing of the
    // cancelled one was added.
    ASSERT_TRUE(runToResult(*rig.state, rig.services, resultWith({tip(5)})));
    EXPECT_EQ(rig.state->advice.clientAdvice.size(), 1u);
}

TEST(HelpState, AnAddressThatDoesNotOpenIsKeptForCopying) {
    Rig rig;
    EXPECT_TRUE(rig.state->open("https://store.nexory.localtest/nexory", "nexory"));
    EXPECT_TRUE(rig.state->failedLink.isEmpty());
    // The service now reports that the browser did not open; the state then returns false, keeps
    // the address and logs the short name it was given.
    rig.services.record->opens = false;
    EXPECT_FALSE(rig.state->open("https://store.nexory.localtest/nexory", "nexory"));
    EXPECT_EQ(rig.state->failedLink, "https://store.nexory.localtest/nexory");
    EXPECT_TRUE(rig.services.record->logged.contains("help: the browser did not open (nexory)"));
    // An address the rules refuse never reaches the shell.
    const int opened = rig.services.record->opened.size();
    // Refused for its scheme, http in place of https, yet kept as the failed link: it is the
    // address that is copied below.
    EXPECT_FALSE(rig.state->open("http://store.nexory.localtest/nexory", "site"));
    EXPECT_EQ(rig.services.record->opened.size(), opened);

    rig.state->copyLink();
    EXPECT_TRUE(rig.state->linkCopied);
    EXPECT_EQ(rig.services.record->copied, juce::StringArray{"http://store.nexory.localtest/nexory"});
    // linkCopied is still true from the copy before, so this also shows that a failed copy takes
    // it back.
    rig.services.record->copies = false;
    rig.state->copyLink();
    EXPECT_FALSE(rig.state->linkCopied);
    EXPECT_TRUE(rig.services.record->logged.contains("help: the address could not be copied (link)"));
}

}  // namespace
}  // namespace help_testing
