// Answers kept by the sender: for the signed-in account only, under the
// words of their language; refusals held when the consent file cannot be
// written; the improvement line's markers and its first-start rule.
#include "tests/app/reports/usage/usage_test_support.h"

namespace usage_testing {
namespace {

class UsageAnswers : public UsageMachine {};

TEST_F(UsageAnswers, AnAnswerIsKeptOnlyForTheSignedInAccount) {
    auto sender = makeSender();
    sender->setInService(true, questionWordVersions());
    EXPECT_FALSE(sender->answer(true, "fr", march20noon));
    EXPECT_TRUE(log->has("usage: an answer without an account, not kept"));

    sender->setAccount(true, ada(), true);
    EXPECT_FALSE(sender->answer(true, "fr", march20noon, accountId("bob@example.test")));
    EXPECT_TRUE(log->has("usage: an answer for another account than the one signed in, not kept"));
    EXPECT_EQ(sender->consentState(), ConsentState::none);

    EXPECT_TRUE(sender->answer(true, "en", march20noon, ada()));
    EXPECT_EQ(sender->consentState(), ConsentState::yes);
    EXPECT_TRUE(sender->consentYes());
    EXPECT_TRUE(log->has("usage: the client said yes"));
    const auto records = parseConsent(read(dataPath("usage-consent.json")));
    ASSERT_EQ(records.count(ada()), 1u);
    EXPECT_EQ(records.at(ada()).lang, "en");
    EXPECT_EQ(records.at(ada()).text, questionWordVersions().at("en"));

    // Without words versions nothing is kept.
    auto bare = makeSender();
    bare->setAccount(true, ada(), true);
    EXPECT_FALSE(bare->answer(false, "fr", march20noon));
    EXPECT_TRUE(log->has("usage: an answer without the version of its words, not kept"));
}

TEST_F(UsageAnswers, ARefusalIsHeldInThePrivacyFolderWhenTheConsentFileCannotBeWritten) {
    {
        auto sender = makeSender();
        signIn(*sender, true);
    }
    write(dataPath("usage-consent.json.usage-tmp") + "\\x", "");  // the temporary name is taken by a folder
    {
        auto sender = makeSender();
        signIn(*sender);
        ASSERT_EQ(sender->consentState(), ConsentState::yes);
        EXPECT_TRUE(sender->answer(false, "fr", march20noon + 60));
        EXPECT_EQ(sender->consentState(), ConsentState::no);
        EXPECT_TRUE(exists(privacyPath("usage-refusals.json")));
        // A yes cannot be held that way.
        EXPECT_FALSE(sender->answer(true, "fr", march20noon + 120));
        EXPECT_TRUE(log->has("usage: opt-in could not be saved, not enabled"));
        EXPECT_EQ(sender->consentState(), ConsentState::no);
    }
    // The refusal overrides the stale yes at the next start, and the next
    // good save takes the refusal file away.
    std::filesystem::remove_all(machine.host(dataPath("usage-consent.json.usage-tmp")));
    auto sender = makeSender();
    signIn(*sender);
    EXPECT_EQ(sender->consentState(), ConsentState::no);
    EXPECT_TRUE(sender->answer(true, "fr", march20noon + 180));
    EXPECT_FALSE(exists(privacyPath("usage-refusals.json")));
}

TEST_F(UsageAnswers, ARefusalHeldNowhereStaysInMemoryOnly) {
    write(dataPath("usage-consent.json.usage-tmp") + "\\x", "");
    write(std::string(privacyFolder), "a file where the folder should be");
    auto sender = makeSender();
    signIn(*sender);
    EXPECT_FALSE(sender->answer(false, "fr", march20noon));
    EXPECT_TRUE(log->has("usage: refusal held in memory, neither location writable"));
    EXPECT_EQ(sender->consentState(), ConsentState::no);
}

TEST_F(UsageAnswers, AnUntrustedRefusalFileWithdrawsEveryAnswer) {
    {
        auto sender = makeSender();
        signIn(*sender, true);
    }
    ConsentRecords refusal;
    setAnswer(refusal, ada(), false, "fr", questionWordVersions().at("fr"), 5);
    const std::string good = writeConsent(refusal);
    for (const std::string& bad : {good + " ", writeConsent([&] {
                                       auto withYes = refusal;
                                       withYes.begin()->second.yes = true;
                                       return withYes;
                                   }())}) {
        write(privacyPath("usage-refusals.json"), bad);
        auto sender = makeSender();
        signIn(*sender);
        EXPECT_EQ(sender->consentState(), ConsentState::none);
        EXPECT_TRUE(sender->records().empty());
        EXPECT_TRUE(log->has("usage: unreadable refusal record, no prior opt-in accepted"));
    }
}

// Older builds wrote the refusal file with the framework's one-line writer,
// which escapes every character past U+007E; this build's writer keeps them
// as UTF-8. A refusal of either is the same refusal: trusted, it overrides
// the stale yes of the consent file, and another account's yes stands.
TEST_F(UsageAnswers, ARefusalFileIsTrustedWhicheverWriterWroteIt) {
    const std::string bob = accountId("bob@example.test");
    ConsentRecords consent;
    setAnswer(consent, ada(), true, "fr", questionWordVersions().at("fr"), 3);
    setAnswer(consent, bob, true, "fr", questionWordVersions().at("fr"), 4);
    for (const char* odd : {"caf\xC3\xA9", "l\xE2\x80\x99avis", "\x7F", "\x01", "\xF0\x9F\x8E\xB9"}) {
        write(dataPath("usage-consent.json"), writeConsent(consent));
        ConsentRecords refusal;
        setAnswer(refusal, ada(), false, "fr", questionWordVersions().at("fr"), 5);
        refusal.at(ada()).text = std::string("usage-consent-") + odd;
        const std::string ours = writeConsent(refusal);
        const juce::String older = juce::JSON::toString(juce::JSON::parse(juce::String::fromUTF8(ours.c_str())), true, 15);
        for (const std::string& text : {ours, older.toStdString()}) {
            SCOPED_TRACE(text);
            log = std::make_shared<LogLines>();
            write(privacyPath("usage-refusals.json"), text);
            auto sender = makeSender();
            const auto records = sender->records();
            EXPECT_FALSE(log->has("usage: unreadable refusal record, no prior opt-in accepted"));
            ASSERT_EQ(records.size(), 2u);
            EXPECT_FALSE(records.at(ada()).yes);
            EXPECT_EQ(records.at(ada()).text, refusal.at(ada()).text);
            EXPECT_TRUE(records.at(bob).yes);
        }
    }
}

TEST_F(UsageAnswers, ANoErasesTheAccountsStoredCountsAndTheQuestionComesBackOnlyWhenTheWordsChange) {
    auto sender = makeSender();
    signIn(*sender, true);
    write(dataPath("usage-days.json"), R"({"v":1,"days":{}})");
    write(dataPath("usage-id-anonymous"), "kept");
    const int generation = sender->generation();
    EXPECT_TRUE(sender->answer(false, "fr", march20noon + 5));
    EXPECT_GT(sender->generation(), generation);
    EXPECT_FALSE(exists(dataPath("usage-days.json")));
    EXPECT_TRUE(exists(dataPath("usage-id-anonymous")));
    EXPECT_TRUE(log->has("usage: the client said no, the counters and the queue erased"));
    EXPECT_FALSE(sender->questionDue(true, false));

    WordVersions changed = questionWordVersions();
    changed["fr"] = "usage-consent-000000000000";
    sender->setWordVersions(changed);
    EXPECT_TRUE(sender->questionDue(true, false));
    EXPECT_FALSE(sender->questionDue(false, false));
    EXPECT_FALSE(sender->questionDue(true, true));
}

TEST_F(UsageAnswers, SwitchingTheImprovementLineOff) {
    auto sender = makeSender();
    signIn(*sender, true);
    write(dataPath("usage-days.json"), R"({"v":1,"days":{}})");
    write(dataPath("usage-id-anonymous"), "pseudonym");
    // With consent the account's counts stay.
    EXPECT_TRUE(sender->setImprovement(false));
    EXPECT_TRUE(exists(dataPath("no-usage-stats")));
    EXPECT_TRUE(exists(dataPath("usage-days.json")));
    EXPECT_TRUE(sender->setImprovement(true));
    EXPECT_FALSE(exists(dataPath("no-usage-stats")));

    // Without consent the pseudonym's data goes.
    ASSERT_TRUE(sender->answer(false, "fr", march20noon + 5));
    write(dataPath("usage-days.json"), R"({"v":1,"days":{}})");
    EXPECT_TRUE(sender->setImprovement(false));
    EXPECT_FALSE(sender->improvementOn());
    EXPECT_FALSE(exists(dataPath("usage-days.json")));
    EXPECT_FALSE(exists(dataPath("usage-id-anonymous")));

    // A marker that cannot be removed keeps the line off.
    std::filesystem::remove(machine.host(dataPath("no-usage-stats")));
    write(dataPath("no-usage-stats") + "\\held", "");
    EXPECT_FALSE(sender->setImprovement(true));
    EXPECT_TRUE(log->has("usage: no-usage-stats not removed"));
    EXPECT_FALSE(sender->improvementOn());
}

TEST_F(UsageAnswers, TheLineStartsOffOnceWhenTechnicalReportsWereOff) {
    write(dataPath("no-update-reports"), "");
    EXPECT_FALSE(makeSender()->improvementOn());
    EXPECT_TRUE(log->has("usage: the improvement line starts off, the technical information was off"));
    EXPECT_TRUE(exists(dataPath("usage-stats-seen")));
    ASSERT_TRUE(makeSender()->setImprovement(true));
    EXPECT_TRUE(makeSender()->improvementOn());  // the rule ran once; the marker stays

    // A marker held only in the privacy folder counts as off.
    std::filesystem::remove(machine.host(dataPath("usage-stats-seen")));
    std::filesystem::remove(machine.host(dataPath("no-update-reports")));
    write(privacyPath("no-usage-stats"), "");
    EXPECT_FALSE(makeSender()->improvementOn());
}

}  // namespace
}  // namespace usage_testing
