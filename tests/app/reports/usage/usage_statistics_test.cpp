// The application's side of the usage statistics: its hooks, the minute
// tick, the question asked when due and again on Support's request, and
// answers recorded for the account the question was shown to.
#include "app/reports/usage/usage_statistics.h"

#include "app/reports/usage/usage_hooks.h"
#include "app/reports/usage/usage_question_screen.h"
#include "app/text_ids.h"
#include "tests/app/look/gui_environment.h"
#include "tests/app/reports/usage/usage_test_support.h"

namespace usage_testing {
namespace {

// A main panel that shows the real question screen.
class FakePanel : public QuestionPanel {
public:
    // The tests flip this and the next flag to put the panel into a state; the methods below only
    // report them.
    bool allowed = true;
    bool migration = false;
    // One row, which is where the "1 plug-ins shown" in the expected log lines comes from.
    std::vector<ui::UsageQuestionPlugin> rows{{"Orbit Verb", "Studio Torva", ""}};
    // Doubles as the shown state: usageQuestionShown() is true exactly while this is set.
    std::unique_ptr<ui::UsageQuestionScreen> screen;
    // Goes up with each askUsage and is not lowered when the question is dropped, so a second
    // asking shows even after the first screen has gone.
    int asked = 0;
    // Checks are stored, not run. A test calls one by hand to play the moment when the layout is
    // done.
    std::vector<std::function<void()>> afterLayout;
    ui::Session session;

    bool usageQuestionAllowed() const override { return allowed; }
    bool usageQuestionShown() const override { return screen != nullptr; }
    bool migrationShown() const override { return migration; }
    std::vector<ui::UsageQuestionPlugin> usagePlugins() const override { return rows; }
    void askUsage(std::vector<ui::UsageQuestionPlugin> plugins, std::function<void(bool)> answer,
                  std::function<void()> privacyLink) override {
        ++asked;
        // The real screen brings its own one-answer rule into these tests. There is no cover
        // function, as nothing is painted here.
        screen = std::make_unique<ui::UsageQuestionScreen>(false, std::move(plugins), nullptr, std::move(answer), std::move(privacyLink));
        screen->setSize(1440, 900);
    }
    void dropUsageQuestion() override { screen.reset(); }
    void checkUsageAfterLayout(std::function<void()> check) override { afterLayout.push_back(std::move(check)); }
    const ui::Session* usageSession() const override { return &session; }
};

// The host's functions read the fixture's fields each time they are called, so a test changes the
// service, the window, the clock or the server's reply by assigning a field, even after start().
class UsageStatistics : public UsageMachine {
protected:
    void SetUp() override {
        look_tests::startGui();
        StatisticsHost host;
        host.dataFolder = dataFolder;
        host.privacyFolder = privacyFolder;
        host.serverBase = "https://store.nexory.localtest";
        // Keeps its own copy of the log handle, where most of the other functions reach the
        // fixture through this.
        host.log = [log = log](const std::string& line) { log->add(line); };
        host.inService = [this] { return inService; };
        host.english = [] { return false; };
        // The field holds seconds, as the usage code counts them, and the host wants milliseconds.
        host.nowMs = [this] { return now * 1000; };
        host.displayLanguage = [] { return std::string("fr-CA"); };
        host.osVersion = [] { return std::string("10.0.22631"); };
        host.systemArch = [] { return std::string("x64"); };
        host.windowExists = [this] { return window; };
        host.windowVisible = [this] { return window; };
        host.panel = [this]() -> QuestionPanel* { return &panel; };
        host.showNotice = [this](int title, int message) { notices.emplace_back(title, message); };
        host.openLink = [this](const juce::String& address, const char* purpose) { links.emplace_back(address, purpose); };
        // Posted calls wait in a list until the test runs them, which stands for the message
        // thread getting to them.
        host.post = [this](std::function<void()> call) { posted.push_back(std::move(call)); };
        // A fixed zero keeps anything drawn at random the same in every run.
        host.random = [](std::int64_t) { return std::int64_t{0}; };
        host.https = [this](const supporthttp::Request& request, const std::atomic<bool>*) {
            supportsend::Answer answer;
            answer.status = 200;
            // Only the days address gets the reply set by the test; any other request succeeds
            // with an empty body.
            if (request.url.find("/usage/days") != std::string::npos) {
                answer.status = daysStatus;
                answer.body = daysBody;
            }
            return answer;
        };
        host.agent.request = [this](MessageType type, std::vector<std::uint8_t>, int, const std::atomic<bool>*) {
            Reply reply;
            reply.status = ReplyStatus::ok;
            reply.affirmative = true;
            // A token request gets the token. Any other type gets a single header line with the
            // current day, "usage/1 2026-03-20" at the default clock, and no counts after it.
            const std::string payload =
                type == MessageType::usageToken ? std::string("usage-token.2") : "usage/1 " + ::usage::formatDay(now) + "\n";
            reply.code = type == MessageType::usageQuery ? "USAGE_V1" : "";
            // The same address that signIn() uses, so the agent and the application agree on the
            // account.
            reply.account = adaEmail;
            reply.payload.assign(payload.begin(), payload.end());
            return reply;
        };
        // The steady clock stands still and pauses return at once, so the tests spend no real time
        // on the agent's waits.
        host.agent.steadyMs = [] { return std::int64_t{0}; };
        host.agent.pause = [](int) {};
        statistics = std::make_unique<Statistics>(host);
        statistics->start();
    }
    // Ends the statistics while the panel, the lists and the clock that its host functions use
    // still exist.
    void TearDown() override { statistics.reset(); }

    // Goes through the hook, as the application's own sign-in does, with a version that passes the
    // agent check.
    void signIn() { signInHook()(juce::String(adaEmail), "1.0.64"); }

    bool inService = true;
    bool window = true;
    int daysStatus = 200;
    std::string daysBody;
    std::int64_t now = march20noon;
    FakePanel panel;
    std::vector<std::pair<int, int>> notices;
    std::vector<std::pair<juce::String, std::string>> links;
    std::vector<std::function<void()>> posted;
    std::unique_ptr<Statistics> statistics;
};

TEST_F(UsageStatistics, StartFillsTheHooksAndStopEmptiesThem) {
    // Joined with "and", so a single hook left unfilled fails the check. The first call returns
    // the hook and a second pair of brackets runs it.
    EXPECT_TRUE(hookConsent().get && hookConsent().set && hookApplies() && hookImprovement().get && usageHook() &&
                hookSaidNo() && hookAskAgain() && hooks().screen && hooks().action && signInHook() && installHook());
    EXPECT_FALSE(hookApplies()());  // nobody signed in yet
    signIn();
    EXPECT_TRUE(hookApplies()());
    EXPECT_TRUE(usageHook()());
    EXPECT_TRUE(hookImprovement().get());
    statistics->stop();
    // Joined with "or" after the stop: one hook still filled is enough to fail.
    EXPECT_FALSE(hookConsent().get || hookApplies() || usageHook() || hooks().screen || signInHook());
}

TEST_F(UsageStatistics, EscapeThenYesRecordsOneNoForTheAccountShown) {
    signIn();
    // Signing in does not ask straight away; it leaves one check with the panel, and running that
    // check asks.
    ASSERT_EQ(panel.afterLayout.size(), 1u);
    panel.afterLayout[0]();
    ASSERT_NE(panel.screen, nullptr);
    EXPECT_TRUE(log->has("usage: the question asked (1 plug-ins shown, migration not on screen)"));
    EXPECT_TRUE(panel.screen->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    panel.screen->yesButton().triggerClick();
    look_tests::pump(20);
    // Read back from the file, so this proves what was stored and not only what is held in memory.
    const auto records = parseConsent(read(dataPath("usage-consent.json")));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records.at(ada()).yes);
    EXPECT_EQ(statistics->sender()->consentState(), ConsentState::no);
    EXPECT_TRUE(log->has("usage: the client said no"));
    EXPECT_FALSE(log->has("usage: the client said yes"));

    // The privacy link opens the store's privacy page.
    panel.screen->privacyButton().triggerClick();
    // The click is posted as a message and needs the pump before the link can be seen.
    look_tests::pump(20);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].first, "https://store.nexory.localtest/confidentialite");
    EXPECT_EQ(links[0].second, "privacy");
}

TEST_F(UsageStatistics, TheQuestionWaitsForThePanelAndComesOnlyOnceAtATime) {
    signIn();
    panel.allowed = false;  // a first-start choice is open
    statistics->askIfDue();
    // Signing in left its check unrun in the panel, so the direct call is the only one that could
    // have asked.
    EXPECT_EQ(panel.asked, 0);
    panel.allowed = true;
    panel.migration = true;
    statistics->askIfDue();
    // A migration on screen does not hold the question back; it only changes the log line.
    EXPECT_EQ(panel.asked, 1);
    EXPECT_TRUE(log->has("usage: the question asked (1 plug-ins shown, migration on screen, waiting under it)"));
    // The question is still shown, so the second call leaves the count at 1.
    statistics->askIfDue();
    EXPECT_EQ(panel.asked, 1);

    // An answer arriving after the account changed is dropped.
    auto answer = statistics->answerFunction();
    // The function was taken while the first account was signed in and stays tied to it. The yes
    // must not become the second account's answer, whose state stays at none.
    signInHook()(juce::String("bob@example.test"), "1.0.64");
    answer(true);
    EXPECT_EQ(statistics->sender()->consentState(), ConsentState::none);
}

TEST_F(UsageStatistics, SupportAsksAgainOnlyAfterANo) {
    signIn();
    // No answer has been given yet, and that is not a no, so Support's request shows nothing.
    statistics->askAgain();
    EXPECT_EQ(panel.asked, 0);
    EXPECT_TRUE(log->has("usage: Support asked the question again, but the answer here is not a no any more: nothing shown"));
    // Records the no through the same hook the preferences use, without the question having been
    // shown.
    hookConsent().set(false);
    EXPECT_TRUE(hookSaidNo()());
    hookAskAgain()();
    EXPECT_EQ(panel.asked, 1);
    EXPECT_TRUE(log->has("usage: the question asked again from Support (C2)"));
    hookAskAgain()();  // on screen already
    EXPECT_EQ(panel.asked, 1);
}

TEST_F(UsageStatistics, TheLaunchIsCountedOnceAtTheFirstCountableMoment) {
    hooks().screen("home");  // nobody known yet: nothing counted
    EXPECT_TRUE(statistics->sender()->days().empty());
    signIn();
    // Any screen call can trigger the launch count, even one whose name is not kept. That is why
    // one launch but only one screen, "library", is found below.
    hooks().screen("settings");  // not a screen of the table, but the launch counts
    hooks().screen("library");
    hooks().action("install", "ok", 1200);
    // The launch is already counted, so this explicit call adds nothing.
    statistics->countLaunch(now);
    const Days days = statistics->sender()->days().snapshot();
    ASSERT_EQ(days.count("2026-03-20"), 1u);
    const Day& today = days.at("2026-03-20");
    EXPECT_EQ(today.launches, 1);
    EXPECT_EQ(today.screens.size(), 1u);
    EXPECT_EQ(today.actions.at({"install", "ok"}).msTotal, 1200);

    inService = false;
    statistics->tick();
    // Going out of service also throws away what was counted so far, and the action below is not
    // counted either.
    EXPECT_TRUE(statistics->sender()->days().empty());
    hooks().action("install", "ok", 5);
    EXPECT_TRUE(statistics->sender()->days().empty());
    // The tick may have started a pass, which has to end before the fixture is taken down.
    statistics->sender()->waitForWorker(20000);
}

TEST_F(UsageStatistics, TheTickCarriesTheMachineFactsAndShowsASuspensionOnce) {
    signIn();
    const Tick tick = statistics->makeTick();
    EXPECT_EQ(tick.accountId, ada());
    EXPECT_TRUE(tick.agentOk);
    EXPECT_EQ(tick.profile, "staging");  // this build's store is not the production one
    // The host reported "x64"; the tick carries the other spelling.
    EXPECT_EQ(tick.arch, "x86_64");
    // "fr-CA" from the host is cut down to the language alone.
    EXPECT_EQ(tick.language, "fr");
    EXPECT_EQ(tick.appVersion, "1.0.64");

    // The same account with an older version: the agent check fails, and counting stops with it.
    signInHook()(juce::String(adaEmail), "1.0.47");
    EXPECT_FALSE(statistics->makeTick().agentOk);
    EXPECT_FALSE(statistics->sender()->counting());
    signIn();

    // A suspension the worker noted is shown at the next tick, then not again.
    ASSERT_TRUE(statistics->sender()->answer(true, "fr", now));
    // The launch is put on the day before, 2026-03-19, because the current day is not sent.
    statistics->sender()->days().launch(now - day);
    daysStatus = 403;
    daysBody = R"({"code":"USAGE_CONSENT_MISSING"})";
    // Called directly, so the refusal is noted before the ticks that are to show it.
    statistics->sender()->sendDays(statistics->makeTick(), now);
    ASSERT_TRUE(log->has("usage: 403 USAGE_CONSENT_MISSING, discarded, no automatic consent retry")) << log->all();
    statistics->tick();
    // Lets the pass finish before the next tick, so that the two ticks do not overlap.
    statistics->sender()->waitForWorker(20000);
    statistics->tick();
    statistics->sender()->waitForWorker(20000);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(static_cast<int>(ui::Text::prefFastSupport), static_cast<int>(ui::Text::prefUsageSuspended)));
}

TEST_F(UsageStatistics, AnAnswerThatCannotBeSavedShowsItsNotice) {
    signIn();
    // Writing a file below the temporary name turns that name into a folder, so the consent file
    // cannot be written through it.
    write(dataPath("usage-consent.json.usage-tmp") + "\\x", "");
    hookConsent().set(true);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_pair(static_cast<int>(ui::Text::prefFastSupport), static_cast<int>(ui::Text::prefUsageSaveFailed)));
    // Now a plain file stands where the privacy folder belongs, so nothing can be stored in there
    // either. The no then gets a different notice from the failed yes.
    write(std::string(privacyFolder), "");
    hookConsent().set(false);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].second, static_cast<int>(ui::Text::prefUsageOffTemporary));
}

TEST_F(UsageStatistics, AQuestionOutOfServiceOrWithOtherWordsIsTakenAway) {
    signIn();
    statistics->askIfDue();
    ASSERT_NE(panel.screen, nullptr);
    statistics->windowReady();  // the same words, still in service: it stays
    EXPECT_NE(panel.screen, nullptr);
    inService = false;
    statistics->windowReady();
    EXPECT_EQ(panel.screen, nullptr);
    // Taking the question away is not an answer, so it can still be asked later.
    EXPECT_EQ(statistics->sender()->consentState(), ConsentState::none);  // no answer was given
}

TEST_F(UsageStatistics, AnInstallAsksTheQuestionFromTheMessageThread) {
    signIn();
    installHook()(juce::String("Orbit Verb"));
    // The hook only posts; the question appears once the posted call has run.
    EXPECT_EQ(panel.asked, 0);
    ASSERT_EQ(posted.size(), 1u);
    posted[0]();
    EXPECT_EQ(panel.asked, 1);
}

}  // namespace
}  // namespace usage_testing
