// Consent records: the words version per language, the consent state, the
// consent file's reading and writing, and the 16-record limit.
#include "app/reports/usage/usage_consent.h"

#include <gtest/gtest.h>

#include "app/look/wording.h"
#include "app/reports/usage/usage_ids.h"
#include "app/text_ids.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::usage;

// Exercises consent records in memory and as file text. setAnswer stores an answer with the
// version of the words it was given under, and consentStateOf counts it only while that version is
// still the one in force for its language. parseConsent and writeConsent carry the records to and
// from JSON, dropping what breaks the rules, and at most 16 records are held. Accounts are small
// numbers padded to 32 lower-case hex digits, so their numeric order is also their text order.
std::string account(int n) {
    char text[33];
    std::snprintf(text, sizeof text, "%032x", n);
    return text;
}

// A well-formed lower-case identifier of version 4. The malformed ones in the reading test differ
// from it in one respect each: letter case, or the version digit.
constexpr const char* someId = "0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d";

// Replaces one text of the wording in force for the test's time.
class ChangedText {
public:
    // Copies the wording in force and changes the copy, so the original stays intact for the
    // destructor to put back.
    ChangedText(ui::Text row, int language, const juce::String& replacement) : before_(appearance::currentWording()) {
        auto changed = std::make_shared<appearance::Wording>(*before_);
        changed->texts[static_cast<std::size_t>(language)][static_cast<std::size_t>(row)] = replacement;
        appearance::installWording(changed);
    }
    // Runs even when a failed ASSERT leaves the test early, so later tests do not see the changed
    // text.
    ~ChangedText() { appearance::installWording(before_); }

private:
    std::shared_ptr<const appearance::Wording> before_;
};

TEST(UsageWords, AVersionIsTheFirstTwelveDigitsOfTheHashOfTheLines) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Each line is hashed with a newline after it, the last one included.
    EXPECT_EQ(wordsVersion({"a", "b"}), "usage-consent-" + sha256Hex("a\nb\n").substr(0, 12));
    EXPECT_TRUE(isWordsVersion(wordsVersion({"a"})));
    // Refused in turn: upper-case digits, eleven digits instead of twelve, and a misspelt prefix.
    // The last has thirteen digits, so its total length is right and a length check alone would
    // let it through.
    EXPECT_FALSE(isWordsVersion("usage-consent-ABCDEF012345"));
    EXPECT_FALSE(isWordsVersion("usage-consent-abcdef01234"));
    EXPECT_FALSE(isWordsVersion("usage-consen-abcdef0123456"));
}

TEST(UsageWords, AChangedTextResetsOnlyTheAnswersGivenInItsLanguage) {
    const WordVersions before = questionWordVersions();
    // If the two languages shared a version, the test could not show that only one of them is
    // reset.
    ASSERT_NE(before.at("fr"), before.at("en"));
    ConsentRecords records;
    setAnswer(records, account(1), true, "fr", before.at("fr"), 100);
    setAnswer(records, account(2), false, "en", before.at("en"), 100);
    ASSERT_EQ(consentStateOf(records, account(1), before), ConsentState::yes);
    ASSERT_EQ(consentStateOf(records, account(2), before), ConsentState::no);

    // 413 is not on the screen, but it belongs to the words.
    ChangedText changed(ui::Text::usageReadyOne, 0, "{product} est prêt !");
    const WordVersions after = questionWordVersions();
    EXPECT_NE(after.at("fr"), before.at("fr"));
    EXPECT_EQ(after.at("en"), before.at("en"));
    // The record itself is not touched. The yes stops counting because its stored version no
    // longer matches, and the question becomes open again.
    EXPECT_EQ(consentStateOf(records, account(1), after), ConsentState::none);
    EXPECT_EQ(consentStateOf(records, account(2), after), ConsentState::no);
    EXPECT_EQ(consentStateOf(records, "", after), ConsentState::none);
    EXPECT_EQ(consentStateOf(records, account(3), after), ConsentState::none);
}

TEST(UsageConsentFile, ReadsOnlyWhatItsRulesAccept) {
    const std::string version = "usage-consent-0123456789ab";
    const auto member = [&](const std::string& name, const std::string& body) { return "\"" + name + "\":{" + body + "}"; };
    const std::string good = R"("choice":"yes","text":")" + version + R"(","lang":"fr","at":5,"sent":true,"usageId":")" + someId + "\"";
    // Of nine members, 1, 7, 8 and 9 are kept. The others fall to one rule each: "Yes" with a
    // capital, the language "de", and account names of 31 digits, 33 digits, or with upper-case
    // letters.
    const std::string text = R"({"v":1,"accounts":{)" + member(account(1), good) + "," +
                             member(account(2), R"("choice":"Yes","lang":"fr")") + "," +
                             member(account(3), R"("choice":"no","lang":"de")") + "," +
                             member(account(4).substr(1), R"("choice":"no","lang":"fr")") + "," +
                             member(account(5) + "0", R"("choice":"no","lang":"fr")") + "," +
                             member("ABCDEF" + account(6).substr(6), R"("choice":"no","lang":"fr")") + "," +
                             member(account(7), R"("choice":"yes","lang":"en","suspended":true,"sent":true,"usageId":")" + std::string(someId) + "\"") + "," +
                             member(account(8), R"("choice":"no","lang":"en","sent":true,"usageId":"0B7E8A2C-5D1F-4A3B-9C2D-1E2F3A4B5C6D")") + "," +
                             member(account(9), R"("choice":"no","lang":"en","sent":true,"usageId":"0b7e8a2c-5d1f-1a3b-9c2d-1e2f3a4b5c6d")") + "}}";
    const ConsentRecords records = parseConsent(text);
    ASSERT_EQ(records.size(), 4u);
    const auto& first = records.at(account(1));
    EXPECT_TRUE(first.yes && first.sent);
    EXPECT_EQ(first.text, version);
    EXPECT_EQ(first.at, 5);
    EXPECT_EQ(first.usageId, someId);

    // A suspended yes is read as not yes, with the suspension kept beside it. Its state is "none"
    // and not "no", so it does not pass for a refusal.
    const auto& suspended = records.at(account(7));
    EXPECT_FALSE(suspended.yes);
    EXPECT_TRUE(suspended.suspended);
    EXPECT_EQ(consentStateOf(records, account(7), {{"en", ""}}), ConsentState::none);
    const std::string rewritten = writeConsent({{account(7), suspended}});
    // Written back, the choice is "no" with the suspended mark, so the original yes is not
    // restored by a round trip.
    EXPECT_NE(rewritten.find("\"choice\": \"no\""), std::string::npos) << rewritten;
    EXPECT_NE(rewritten.find("\"suspended\": true"), std::string::npos) << rewritten;

    // A malformed identifier does not cost the whole record: the refusal stays, while the
    // identifier and the sent mark are both dropped.
    for (int n : {8, 9}) {
        EXPECT_FALSE(records.at(account(n)).sent) << n;
        EXPECT_TRUE(records.at(account(n)).usageId.empty()) << n;
    }
    // Another format number, accounts given as an array, or text that is not JSON yields no
    // records at all, even when a member inside is valid.
    EXPECT_TRUE(parseConsent(R"({"v":2,"accounts":{)" + member(account(1), good) + "}}").empty());
    EXPECT_TRUE(parseConsent(R"({"v":1,"accounts":[]})").empty());
    EXPECT_TRUE(parseConsent("not json").empty());

    // A time past 64 bits is no time.
    for (const char* at : {"1e300", "-9.3e18"}) {
        const std::string far = std::string(R"("choice":"no","lang":"fr","at":)") + at;
        // -9.3e18 lies just below the lowest 64-bit value, about -9.22e18. Only the time falls
        // back to 0; the record stays, or at() would throw.
        EXPECT_EQ(parseConsent(R"({"v":1,"accounts":{)" + member(account(1), far) + "}}").at(account(1)).at, 0) << at;
    }
}

TEST(UsageConsentFile, WritingTheSameRecordsGivesTheSameBytesAndReadsBack) {
    ConsentRecords records;
    // Account 2 is added before account 1 so that the order check below means something.
    setAnswer(records, account(2), false, "en", "usage-consent-0123456789ab", 20);
    setAnswer(records, account(1), true, "fr", "usage-consent-ba9876543210", 10);
    const std::string text = writeConsent(records);
    EXPECT_EQ(writeConsent(parseConsent(text)), text);
    EXPECT_LT(text.find(account(1)), text.find(account(2)));  // ascending identifiers
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_TRUE(isUsageId(records.at(account(1)).usageId));

    // A text read as it stood, controls and all, is written so that it reads
    // back: the bell once went out as "\a", which no JSON reader takes.
    const ConsentRecords odd =
        parseConsent("{\"v\":1,\"accounts\":{\"" + account(3) + R"(":{"choice":"no","lang":"en","text":"a\u0007b\u001fc"}}})");
    // The literals are split because a hex escape takes every hex digit that follows: "\x07b"
    // would swallow the b.
    ASSERT_EQ(odd.at(account(3)).text, "a\x07" "b\x1f" "c");
    const ConsentRecords again = parseConsent(writeConsent(odd));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again.at(account(3)).text, odd.at(account(3)).text);
}

TEST(UsageConsentFile, KeepsTheFirstSixteenMembersInFileOrder) {
    std::string text = R"({"v":1,"accounts":{)";
    // Written from 20 down to 1, so the first sixteen in the file are 20 to 5. Were the limit
    // applied in identifier order, 1 to 16 would be kept instead.
    for (int n = 20; n >= 1; --n)
        text += (n == 20 ? "" : ",") + std::string("\"") + account(n) + R"(":{"choice":"no","lang":"fr","at":)" + std::to_string(n) + "}";
    text += "}}";
    const ConsentRecords records = parseConsent(text);
    ASSERT_EQ(records.size(), 16u);
    EXPECT_EQ(records.count(account(20)), 1u);
    EXPECT_EQ(records.count(account(5)), 1u);
    EXPECT_EQ(records.count(account(4)), 0u);
}

TEST(UsageConsent, ASeventeenthAccountRemovesTheOldestOtherAnswer) {
    const std::string version = "usage-consent-0123456789ab";
    ConsentRecords records;
    // The times run from 1001 to 1016, and account 9 is then set back to 10.
    for (int n = 1; n <= 16; ++n) setAnswer(records, account(n), true, "fr", version, 1000 + n);
    records.at(account(9)).at = 10;  // the oldest answer
    const std::string keptId = records.at(account(3)).usageId;
    // Age goes by the time given, not by the order of the calls, so this latest answer, at 5,
    // becomes older than account 9's at 10.
    setAnswer(records, account(3), false, "fr", version, 5);  // answering again keeps the id
    EXPECT_EQ(records.at(account(3)).usageId, keptId);
    setAnswer(records, account(17), true, "fr", version, 2000);
    ASSERT_EQ(records.size(), 16u);
    EXPECT_EQ(records.count(account(9)), 1u);  // account 3 answered again at 5: now the oldest
    EXPECT_EQ(records.count(account(3)), 0u);
    EXPECT_EQ(records.count(account(17)), 1u);

    // The answering account is never the one removed, even when oldest.
    setAnswer(records, account(18), true, "fr", version, 1);
    EXPECT_EQ(records.count(account(18)), 1u);
    EXPECT_EQ(records.count(account(9)), 0u);

    const std::size_t before = records.size();
    setAnswer(records, "not-an-account", true, "fr", version, 1);
    setAnswer(records, account(19), true, "fr", "usage-consent-short", 1);
    EXPECT_EQ(records.size(), before);
}

}  // namespace
