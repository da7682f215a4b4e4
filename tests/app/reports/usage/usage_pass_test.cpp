// Worker passes against the store double over HTTPS: closed days queued and
// sent once, the account circuit's consent first, every class of answer and
// its effect, and the back-off.
#include "tests/app/reports/usage/usage_test_support.h"

#include "support/store_double.h"

namespace usage_testing {
namespace {

// Fixture for passes run directly: counts go into the sender's memory, pass() sends what is due to
// the store double, and stored() and the log show the outcome. The store is declared before the
// sender, so the sender member is destroyed first, while the address it sends to still exists.
class UsagePass : public UsageMachine {
protected:
    void SetUp() override {
        agent->agentDay = ::usage::formatDay(march20noon);
        sender = makeSender(store.origin());
    }

    juce::var stored() { return juce::JSON::parse(juce::String(store.control("GET", "/usage"))); }
    int batches() { return stored()["batches"].size(); }
    // The classes are the text of a JSON array: endpoint days with ["409"] posts {"days":["409"]}.
    // Call it before the pass it is meant for.
    void answers(const std::string& endpoint, const std::string& classes) {
        store.control("POST", "/usage", "{\"" + endpoint + "\":" + classes + "}");
    }
    // Yesterday's use, counted in memory.
    void countYesterday() {
        sender->days().launch(march20noon - day);
        sender->days().screen("library", march20noon - day);
        sender->days().minute(march20noon - day, true);
    }
    // The agent's day follows the clock.
    void pass(std::int64_t now = march20noon) {
        agent->agentDay = ::usage::formatDay(now);
        // Runs the pass directly, so its effects can be checked as soon as it returns; minuteTick
        // needs waitForWorker first.
        sender->sendDays(tick(), now);
    }

    testing_support::StoreDouble store;
    std::shared_ptr<Sender> sender;
};

TEST_F(UsagePass, YesterdaysCountsGoInOneBatchOfTheAnonymousCircuit) {
    signIn(*sender);
    countYesterday();
    sender->days().screen("home", march20noon);  // today's stay
    pass();
    const juce::var usage = stored();
    ASSERT_EQ(usage["batches"].size(), 1) << log->all();
    const juce::var batch = usage["batches"][0];
    EXPECT_EQ(static_cast<int>(batch["v"]), 1);
    EXPECT_EQ(batch["days"].size(), 1);
    EXPECT_EQ(batch["days"][0]["day"].toString(), "2026-03-19");
    EXPECT_EQ(static_cast<int>(batch["days"][0]["nexory"]["launches"]), 1);
    EXPECT_EQ(static_cast<int>(batch["days"][0]["nexory"]["minutesVisible"]), 1);
    EXPECT_EQ(batch["days"][0]["screens"][0]["screen"].toString(), "library");
    EXPECT_EQ(batch["nexory"]["counting"].toString(), "log");
    EXPECT_EQ(batch["machine"]["osVersion"].toString(), "10.0.22631");
    EXPECT_EQ(batch["sentAt"].toString(), "2026-03-20T12:00:00Z");
    EXPECT_EQ(usage["consents"].size(), 0);
    EXPECT_EQ(*tokens, 0);  // the anonymous circuit needs no token
    EXPECT_TRUE(log->has("usage: 1 days received (200)"));
    std::lock_guard lock(sender->stateMutex());
    EXPECT_EQ(batch["usageId"].toString().toStdString(), sender->pseudonym(march20noon));

    // The agent was told to start afresh, then read from the beginning; today waits.
    EXPECT_EQ(agent->commands, (std::vector<std::string>{"usage/1 clear", "usage/1 read -"}));
    Pending left;
    ASSERT_TRUE(sender->loadDays(left));
    EXPECT_TRUE(left.queue.days.empty());
    EXPECT_EQ(left.days.count("2026-03-20"), 1u);
    // The stored acknowledgement is where the next pass resumes: it asks the agent for usage/1
    // read 2026-03-19 and no longer for everything from the beginning.
    ASSERT_TRUE(left.position);
    EXPECT_EQ(left.position->agentAck, "2026-03-19");
    EXPECT_EQ(read(dataPath("usage-account")), "anonymous");
}

TEST_F(UsagePass, ASecondPassTheSameDaySendsNothingMore) {
    signIn(*sender);
    countYesterday();
    pass();
    pass(march20noon + 60);
    EXPECT_EQ(batches(), 1);
    EXPECT_EQ(agent->commands.back(), "usage/1 read 2026-03-19");
}

TEST_F(UsagePass, TheAccountCircuitTellsTheConsentFirstWithTheAgentsToken) {
    signIn(*sender, true);
    countYesterday();
    pass();
    const juce::var usage = stored();
    ASSERT_EQ(usage["consents"].size(), 1) << log->all();
    EXPECT_EQ(usage["consents"][0]["choice"].toString(), "yes");
    EXPECT_EQ(usage["consents"][0]["token"].toString(), "usage-token.1");
    ASSERT_EQ(usage["batches"].size(), 1) << log->all();
    EXPECT_EQ(static_cast<int>(usage["batches"][0]["v"]), 2);
    EXPECT_EQ(usage["batches"][0]["usageId"].toString(), usage["consents"][0]["usageId"].toString());
    EXPECT_EQ(*tokens, 1);  // one token for both requests of the pass
    EXPECT_TRUE(sender->records().at(ada()).sent);
    EXPECT_TRUE(log->has("usage: the answer (yes) received by the site (200)"));

    const auto requests = store.requests();
    const auto consent = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/api/v2/nexory/usage/consent"; });
    ASSERT_NE(consent, requests.end());
    // The expected body is built from the record after the pass. It still matches although sent
    // has turned true meanwhile, so the consent body does not depend on that flag.
    EXPECT_EQ(consent->body, consentBody(sender->records().at(ada())));
    EXPECT_EQ(consent->header("Authorization"), "Bearer usage-token.1");
}

TEST_F(UsagePass, AStoredUsageIdTheBatchWouldRefuseIsDrawnAgain) {
    // A yes kept as sent under an id of the wrong variant: read as no id, so
    // the first pass draws one, tells the consent again and the batch goes.
    ConsentRecords records;
    setAnswer(records, ada(), true, "fr", questionWordVersions().at("fr"), march20noon - 600);
    // The fourth group begins with c, while the RFC 4122 variant needs 8, 9, a or b there; the
    // rest has the usual form, so the variant alone makes the id unusable.
    records.at(ada()).usageId = "0b7e8a2c-5d1f-4a3b-cc2d-1e2f3a4b5c6d";
    // A consent marked as sent would not normally go again, so the one consent counted below shows
    // that drawing a new id makes the answer due once more.
    records.at(ada()).sent = true;
    write(dataPath("usage-consent.json"), writeConsent(records));
    sender = makeSender(store.origin());
    signIn(*sender);
    ASSERT_EQ(sender->consentState(), ConsentState::yes);
    countYesterday();
    pass();
    const juce::var usage = stored();
    ASSERT_EQ(usage["consents"].size(), 1) << log->all();
    ASSERT_EQ(usage["batches"].size(), 1) << log->all();
    const std::string drawn = sender->records().at(ada()).usageId;
    EXPECT_TRUE(isUsageId(drawn));
    EXPECT_EQ(usage["consents"][0]["usageId"].toString().toStdString(), drawn);
    EXPECT_EQ(usage["batches"][0]["usageId"].toString().toStdString(), drawn);
}

TEST_F(UsagePass, AConflictDrawsANewUsageIdAndTellsTheConsentAgain) {
    signIn(*sender, true);
    countYesterday();
    pass();
    ASSERT_EQ(batches(), 1);
    const std::string firstId = sender->records().at(ada()).usageId;

    // Counted on 20 March and sent by a pass one day later, when that day is closed; the first
    // pass has already sent the day before.
    sender->days().launch(march20noon);
    answers("days", R"(["409"])");
    pass(march20noon + day);
    EXPECT_TRUE(log->has("usage: kept, 409 USAGE_ID_CONFLICT, the pseudonym drawn again")) << log->all();
    const ConsentRecord after = sender->records().at(ada());
    EXPECT_NE(after.usageId, firstId);
    EXPECT_FALSE(after.sent);
    // A conflict is tried again after exactly 60 seconds, well below the 240 that the back-off
    // gives at the least.
    EXPECT_EQ(sender->nextAttempt(), march20noon + day + 60);

    // A minute later the consent goes with the new id, then the kept days.
    pass(march20noon + day + 60);
    const juce::var usage = stored();
    ASSERT_EQ(usage["consents"].size(), 2);
    EXPECT_EQ(usage["consents"][1]["usageId"].toString().toStdString(), after.usageId);
    // The double records refused batches too: one accepted, one answered 409, one sent again. The
    // last has a new batchId as well as the new usageId.
    ASSERT_EQ(usage["batches"].size(), 3);
    EXPECT_EQ(usage["batches"][2]["usageId"].toString().toStdString(), after.usageId);
    EXPECT_NE(usage["batches"][2]["batchId"].toString(), usage["batches"][1]["batchId"].toString());
}

TEST_F(UsagePass, SwitchedOffPausesEverythingForADay) {
    signIn(*sender);
    countYesterday();
    answers("days", R"(["410"])");
    pass();
    EXPECT_TRUE(log->has("usage: the site switched the statistics off (410), nothing collected for a day, the counters and the queue erased"));
    EXPECT_EQ(sender->pausedUntil(), march20noon + day);
    EXPECT_FALSE(sender->counting());
    EXPECT_EQ(parseQueue(read(dataPath("usage-queue.json"))).pausedUntil, march20noon + day);

    // A restart keeps the pause; the first tick at its end lifts it.
    sender = makeSender(store.origin());
    // The new sender knows the pause only from what was stored, so the pause in usage-queue.json
    // has to outlive the erasing of the queue.
    EXPECT_EQ(sender->pausedUntil(), march20noon + day);
    // The end is inclusive: at exactly pausedUntil the pause is over. The tick leaves work to the
    // worker, so the wait must come before the check.
    sender->minuteTick(tick(), march20noon + day, true);
    sender->waitForWorker(20000);
    EXPECT_EQ(sender->pausedUntil(), 0);
}

TEST_F(UsagePass, NoConsentAtTheStoreSuspendsTheAccountsYes) {
    signIn(*sender, true);
    countYesterday();
    answers("days", R"(["USAGE_CONSENT_MISSING"])");
    pass();
    EXPECT_TRUE(log->has("usage: 403 USAGE_CONSENT_MISSING, discarded, no automatic consent retry")) << log->all();
    EXPECT_TRUE(log->has("usage: server has no consent, the counters and the queue erased"));
    const ConsentRecord record = sender->records().at(ada());
    // A plain no with sent false would still be told to the store; suspended is what sets this
    // record apart and keeps it from being sent again, as the last check here shows.
    EXPECT_TRUE(record.suspended);
    EXPECT_FALSE(record.yes);
    EXPECT_FALSE(record.sent);
    EXPECT_FALSE(sender->consentYes());
    EXPECT_EQ(sender->consentState(), ConsentState::no);
    EXPECT_EQ(sender->takeSuspensionNotice(), 1);
    EXPECT_EQ(sender->takeSuspensionNotice(), 0);
    EXPECT_FALSE(exists(dataPath("usage-queue.json")));
    EXPECT_TRUE(parseConsent(read(dataPath("usage-consent.json"))).at(ada()).suspended);

    // Never sent again by itself.
    pass(march20noon + 120);
    EXPECT_EQ(stored()["consents"].size(), 1);
}

TEST_F(UsagePass, NoConsentOnTheAnonymousCircuitErasesThePseudonymOnly) {
    signIn(*sender);
    countYesterday();
    answers("days", R"(["USAGE_CONSENT_MISSING"])");
    pass();
    EXPECT_FALSE(exists(dataPath("usage-id-anonymous")));
    // The anonymous circuit has no account, so no consent record may appear to hold a suspension,
    // and no notice is due.
    EXPECT_TRUE(sender->records().empty());
    EXPECT_EQ(sender->takeSuspensionNotice(), 0);
}

TEST_F(UsagePass, EachAnswerClassKeepsOrDropsTheBatch) {
    struct Case {
        const char* answer;
        bool kept;
        const char* line;
        bool daysStopped;
    };
    // Success is matched by code, not by class: 202 clears the batch but 201 keeps it. Of the
    // refusals listed, only 400 drops the days; 404 keeps them and also stops day sending.
    const Case cases[] = {
        {"202", false, "usage: 1 days received (202)", false},
        {"201", true, "usage: kept, 201", false},
        {"400", false, "usage: refused 400 BODY_INVALID, 1 days dropped", false},
        {"404", true, "usage: route absent (404), kept until the next launch", true},
        {"413", true, "usage: kept, 413 PAYLOAD_TOO_LARGE", false},
        {"429", true, "usage: kept, 429 RATE_LIMITED", false},
        {"503", true, "usage: kept, 503 UNAVAILABLE", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Store, data folder and sender are all renewed for each case, because a stop, a back-off
        // time or a kept queue from one case would change the next.
        store.control("POST", "/reset");
        std::filesystem::remove_all(machine.host(dataFolder));
        sender = makeSender(store.origin());
        signIn(*sender);
        countYesterday();
        answers("days", std::string("[\"") + c.answer + "\"]");
        pass();
        EXPECT_TRUE(log->has(c.line)) << log->all();
        EXPECT_EQ(parseQueue(read(dataPath("usage-queue.json"))).days.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(sender->daySendingStopped(), c.daysStopped);
    }
    // A kept batch waits for the back-off, a Retry-After longer than it wins.
    EXPECT_EQ(sender->failures(), 1);
    // One failure gives 300 seconds less at most a fifth, so 240 is the earliest; 503 was the last
    // case and its sender is still the current one.
    EXPECT_GE(sender->nextAttempt(), march20noon + 240);
    store.control("POST", "/reset");
    std::filesystem::remove_all(machine.host(dataFolder));
    sender = makeSender(store.origin());
    signIn(*sender);
    countYesterday();
    store.queue("/api/v2/nexory/usage/days", R"([{"status": 503, "headers": {"Retry-After": "3000"}}])");
    pass();
    // 3000 beats the 360 seconds that are the most one failure can give. One second earlier the
    // pass sends nothing, at exactly 3000 the batch goes.
    EXPECT_EQ(sender->nextAttempt(), march20noon + 3000);
    pass(march20noon + 2999);
    EXPECT_EQ(batches(), 0);  // the canned answer is not recorded by the module
    pass(march20noon + 3000);
    EXPECT_EQ(batches(), 1);
}

TEST_F(UsagePass, BackOffDoublesFromFiveMinutesToSixHours) {
    struct Case {
        int failures;
        std::int64_t low, high;
    };
    // The middle value is 300 seconds, doubled for each failure after the first up to 21600, then
    // spread by a fifth either way. Seven failures: 300 * 64 = 19200, hence 15360 to 23040. Twelve
    // would be far above the cap, so 21600 gives 17280 to 25920; the spread comes after the cap
    // and can pass six hours. Zero failures count like one.
    const Case cases[] = {{0, 240, 360}, {1, 240, 360}, {2, 480, 720}, {3, 960, 1440}, {7, 15360, 23040}, {12, 17280, 25920}};
    for (const auto& c : cases) {
        for (const std::int64_t pick : {std::int64_t{0}, std::int64_t{1} << 40}) {
            SenderSetup setup;
            setup.dataFolder = dataFolder;
            setup.serverBase = store.origin();
            // The two picks reach the ends of the random range: 0 gives the shortest wait, and 1
            // << 40 is cut to n for the longest, so both bounds are compared exactly and nothing
            // is left to chance.
            setup.random = [pick](std::int64_t n) { return std::min(pick, n); };
            auto s = Sender::make(setup);
            std::lock_guard lock(s->stateMutex());
            for (int i = 0; i < c.failures; ++i) {
                // Failures come from failed sends; the count is what the back-off reads.
                TokenHolder holder;
                Tick t;
                t.accountId = ada();
                // A default answer yields no token, and each such fetchToken raises the failure
                // count by one; the loop reaches the wanted count this way without sending
                // anything to the store.
                t.agentToken = [](const std::atomic<bool>*) { return TokenAnswer{}; };
                s->fetchToken(t, holder, 0);
            }
            EXPECT_EQ(s->backoff(0), pick == 0 ? c.low : c.high) << c.failures;
            // 30000 is above the longest wait in the table, 25920, so the requested minimum wins
            // in every case.
            EXPECT_EQ(s->backoff(30000), 30000);
        }
    }
}

TEST_F(UsagePass, ATokenForAnotherAccountOrOfTheWrongFormIsNoToken) {
    signIn(*sender, true);
    Tick t = tick();
    t.agentToken = [](const std::atomic<bool>*) {
        TokenAnswer a;
        a.status = 0;
        a.token = "abc";
        a.account = "bob@example.test";
        return a;
    };
    TokenHolder holder;
    EXPECT_FALSE(sender->fetchToken(t, holder, march20noon));
    EXPECT_TRUE(log->has("usage: a token for another account than the one counted for, nothing sent"));
    EXPECT_EQ(sender->consentNextAttempt(), march20noon + 60);

    // One token is too long, the other two hold a character outside the accepted set;
    // usage-token.1, used by the passes above, shows that the dash and the dot are accepted.
    for (const std::string& bad : {std::string(2049, 'a'), std::string("ab+c"), std::string("ab/c")}) {
        t.agentToken = [bad](const std::atomic<bool>*) {
            TokenAnswer a;
            a.status = 0;
            a.token = bad;
            a.account = adaEmail;
            return a;
        };
        TokenHolder fresh;
        EXPECT_FALSE(sender->fetchToken(t, fresh, march20noon)) << bad;
        EXPECT_TRUE(fresh.token.empty());
    }
    t.agentToken = [](const std::atomic<bool>*) {
        TokenAnswer a;
        a.status = 2;
        a.error = "denied USAGE_UNAVAILABLE";
        return a;
    };
    TokenHolder last;
    EXPECT_FALSE(sender->fetchToken(t, last, march20noon));
    EXPECT_TRUE(sender->daySendingStopped());
    EXPECT_TRUE(log->has("usage: no token, the site does not take the statistics (denied USAGE_UNAVAILABLE), kept until the next launch"));
}

TEST_F(UsagePass, ConsentAnswersHaveTheirEffects) {
    struct Case {
        const char* answer;
        bool sent, consentStopped, daysStopped;
        const char* line;
    };
    // A 413 stops only the consent, while 404 and 410 stop the days as well; 401 and 500 stop
    // neither, so the answer stays due. A 410 here sets both stop flags, whereas in answer to a
    // batch it starts the one-day pause.
    const Case cases[] = {
        {"202", true, false, false, "usage: the answer (no) received by the site (202)"},
        {"401", false, false, false, "usage: the answer (no) refused 401 TOKEN_INVALID, the token again later"},
        {"404", false, true, true, "usage: the answer (no) not taken, route absent or switched off (404), kept until the next launch"},
        {"410", false, true, true, "usage: the answer (no) not taken, route absent or switched off (410), kept until the next launch"},
        {"413", false, true, false, "usage: the answer (no) refused 413 PAYLOAD_TOO_LARGE, kept, not sent again in this run"},
        {"500", false, false, false, "usage: the answer (no) kept, 500 SERVER_ERROR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        store.control("POST", "/reset");
        std::filesystem::remove_all(machine.host(dataFolder));
        sender = makeSender(store.origin());
        signIn(*sender, false);
        answers("consent", std::string("[\"") + c.answer + "\"]");
        pass();
        EXPECT_TRUE(log->has(c.line)) << log->all();
        EXPECT_EQ(sender->records().at(ada()).sent, c.sent);
        EXPECT_EQ(sender->consentSendingStopped(), c.consentStopped);
        EXPECT_EQ(sender->daySendingStopped(), c.daysStopped);
    }
    // This looks at the last case, 500: the double records the request even though it refused it.
    EXPECT_EQ(stored()["consents"][0]["choice"].toString(), "no");
}

}  // namespace
}  // namespace usage_testing
