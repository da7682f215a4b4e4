/*
 * Drives an Announcer through rounds of notices and beta versions and checks what it asks to show
 * and what it remembers. A round turns items into keys, drops those already told or still on
 * screen, and asks for a balloon through a callback that the tests answer by hand. An answer of
 * true records the keys in announced.txt under the account's key; false leaves them to be asked
 * again. The fixture shares one announcer, one list of balloons and one moved-notice access within
 * a test, so the order of rounds and answers matters. The key functions, the decision step and the
 * moved-notice file are also checked alone.
 */
#include "app/core/announcements.h"

#include <gtest/gtest.h>

#include "app/core/gesture.h"
#include "app/core/service_hooks.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;

// The announcer is given no path: running as alice is what brings its files to this folder.
const std::string folder = "C:\\Users\\alice\\AppData\\Roaming\\Harbelle Nexory";
// A fixed time in seconds, passed to every round, so the age limit can be tested exactly at its
// edge.
constexpr std::int64_t now = 1767225600;

// The detail is filled by default because a support reply without one gets no key and would never
// be announced.
AnnouncedNotice reply(const std::string& id, const std::string& title, const std::string& detail = "detail") {
    return {NoticeKind::supportReply, id, title, detail, "text of " + id};
}

// Each wording gives a recognisable result that carries its count or name, so a balloon's title
// shows which wording was chosen and with what values.
AnnouncementTexts texts() {
    AnnouncementTexts t;
    t.several = [](int n) { return "several " + std::to_string(n); };
    t.betaOne = [](const std::string& name, const std::string& stage) { return name + " : " + stage + " disponible"; };
    t.betaBody = [] { return std::string("beta body"); };
    t.betaMany = [](int n) { return std::to_string(n) + " versions"; };
    t.movedTitle = [] { return std::string("moved title"); };
    t.movedText = [] { return std::string("moved text"); };
    return t;
}

// The balloons asked for, answered by hand.
struct Balloons {
    // One request as the announcer made it. Its keys stay in the announcing list until the test
    // calls done, with true for shown and false for refused.
    struct Asked {
        std::string title, text, action;
        std::function<void(bool)> done;
    };
    std::vector<Asked> asked;
    // The returned function holds a pointer to this object, so the object must outlive every round
    // that uses it.
    ui::BalloonRequest request() {
        return [this](const std::string& title, const std::string& text, const std::string& action,
                      std::function<void(bool)> done) { asked.push_back({title, text, action, std::move(done)}); };
    }
};

class AnnouncementsTest : public ts::MachineTest {
protected:
    // Set afresh for each test, since one of them changes the permission to 2, which counts as
    // off.
    void SetUp() override { notificationPermission() = 1; }
    std::string announcedText() const { return ts::readHostFile(machine.host(folder + "\\announced.txt")); }
    // The mixed case of the default account is deliberate: tests compare the file with the key of
    // the lower-case address, and the two must agree.
    void announce(const std::vector<AnnouncedNotice>& notices, const std::vector<BetaEntry>& betas = {},
                  const juce::String& account = "Alice@Example.com") {
        announcer.announce(account, notices, betas, balloons.request(), moved, now);
    }

    // Members are built in this order and destroyed in reverse, so the account is in force for the
    // announcer's whole life.
    ts::ScopedAccount alice{"alice"};
    Announcer announcer{texts()};
    Balloons balloons;
    // Left unset except in the moved plug-ins test, so the other rounds bring no moved notice.
    MovedNoticeAccess moved;
};

TEST(AnnouncementKeys, AccountKeyAndNoticeKeys) {
    // The key is a running value in hexadecimal: start at 0, then for each character of the
    // lower-cased name multiply by 101 and add its code. "a" is 97, hence 61, and "ab" is 9895,
    // hence 26a7.
    EXPECT_EQ(announcementAccountKey(""), "0");
    EXPECT_EQ(announcementAccountKey("a"), "61");
    EXPECT_EQ(announcementAccountKey("AB"), announcementAccountKey("ab"));
    EXPECT_EQ(announcementAccountKey("ab"), "26a7") << "97 × 101 + 98";
    // 64-bit wrapping on a long name keeps 16 digits at most.
    EXPECT_LE(announcementAccountKey(juce::String(std::string(100, 'z'))).size(), 16u);

    // Both kinds share the "payment:" prefix. Only the support reply needs a detail; a former
    // version has a key without one, and other kinds have none.
    EXPECT_EQ(noticeKey(reply("t1", "x")), "payment:t1");
    EXPECT_FALSE(noticeKey(reply("t1", "x", "")));
    EXPECT_EQ(noticeKey({NoticeKind::formerVersion, "legacy-1", "", "", ""}), "payment:legacy-1");
    EXPECT_FALSE(noticeKey({NoticeKind::other, "x", "t", "d", ""}));
}

// The last argument says whether notifications are on. It decides which list receives the fresh
// keys; the other stays empty. Order is kept and a repeated key is taken once.
TEST(AnnouncementDecisions, EachKeyOnceUnlessAnnouncedOrOnScreen) {
    const juce::StringArray announced{"a"};
    const juce::StringArray announcing{"b"};
    const auto on = decideAnnouncements({"a", "b", "c", "c", "d"}, announced, announcing, true);
    EXPECT_EQ(on.toAnnounce, (std::vector<std::string>{"c", "d"}));
    EXPECT_TRUE(on.toRecord.empty());
    const auto off = decideAnnouncements({"a", "c", "d", "d"}, announced, announcing, false);
    EXPECT_TRUE(off.toAnnounce.empty());
    EXPECT_EQ(off.toRecord, (std::vector<std::string>{"c", "d"}));
}

TEST_F(AnnouncementsTest, OneNoticeOpensTheLibraryAndIsKeptOnceShown) {
    // The same key twice in one round counts as a single notice, so the wording for one is used,
    // with the later title.
    announce({reply("t1", "Réponse"), reply("t1", "Réponse, plus tard")});
    ASSERT_EQ(balloons.asked.size(), 1u) << "two notices with one key make one announcement";
    EXPECT_EQ(balloons.asked[0].title, "Réponse, plus tard");
    EXPECT_EQ(balloons.asked[0].action, "library");
    // Asking alone records nothing as announced. The key waits in this list and moves to the
    // announced one when the balloon reports that it was shown.
    EXPECT_TRUE(announcer.announcing().contains("payment:t1"));

    balloons.asked[0].done(true);
    EXPECT_TRUE(announcer.announced().contains("payment:t1"));
    const std::string key = announcementAccountKey("alice@example.com");
    // The file starts with the account's key, then has one line for each item, parted by CR LF
    // with none after the last.
    EXPECT_EQ(announcedText(), key + "\r\npayment:t1");

    announce({reply("t1", "Réponse")});
    EXPECT_EQ(balloons.asked.size(), 1u) << "announced once per account";
}

// Every sign-in and reading asks again: a round that changes nothing leaves
// the file as it is (a stand-in text shows it was not written), a new key
// writes it.
TEST_F(AnnouncementsTest, ARoundThatChangesNothingLeavesTheFileAlone) {
    announce({reply("t1", "Un")});
    balloons.asked[0].done(true);
    const std::string key = announcementAccountKey("alice@example.com");
    ASSERT_EQ(announcedText(), key + "\r\npayment:t1");
    ts::writeHostFile(machine.host(folder + "\\announced.txt"), "untouched");
    announce({reply("t1", "Un")});
    announce({reply("t1", "Un")}, {});
    EXPECT_EQ(announcedText(), "untouched");
    // The beta's key joins product id and version, so a later version of the same product would be
    // announced again.
    announce({reply("t1", "Un")}, {{"aurelia", "Aurelia", "2.2.0-beta1", "Bêta 2"}});
    balloons.asked.back().done(true);
    // The payment line returns although the file no longer held it: the text is written from the
    // lists in memory.
    EXPECT_EQ(announcedText(), key + "\r\npayment:t1\r\ntest:aurelia:2.2.0-beta1");
}

TEST_F(AnnouncementsTest, SeveralNoticesOpenTheHomePage) {
    // The second notice has no detail but is a former version, so it counts; the third is a reply
    // and drops out. That leaves two for the title and the joined text.
    announce({reply("t1", "Un"), {NoticeKind::formerVersion, "legacy", "Deux", "", "x"}, reply("t3", "Trois", "")});
    ASSERT_EQ(balloons.asked.size(), 1u);
    EXPECT_EQ(balloons.asked[0].title, "several 2") << "a reply without detail is never announced";
    EXPECT_EQ(balloons.asked[0].text, "Un, Deux");
    EXPECT_EQ(balloons.asked[0].action, "");
}

TEST_F(AnnouncementsTest, ARefusedBalloonLeavesItsKeysFresh) {
    announce({reply("t1", "Un")});
    // A refusal takes the key out of the announcing list without adding it to the announced one,
    // so the next round finds it fresh.
    balloons.asked[0].done(false);
    EXPECT_TRUE(announcer.announcing().isEmpty());
    EXPECT_FALSE(announcer.announced().contains("payment:t1"));
    announce({reply("t1", "Un")});
    EXPECT_EQ(balloons.asked.size(), 2u);
}

TEST_F(AnnouncementsTest, WhileOffItemsAreRecordedAndNeverShownLater) {
    // The presence of this file turns notifications off; removing it below turns them on again.
    ts::writeHostFile(machine.host(folder + "\\no-notifications"), "");
    announce({reply("t1", "Un")}, {{"aurelia", "Aurelia", "2.2.0-beta1", "Bêta 2"}});
    EXPECT_TRUE(balloons.asked.empty());
    // Notices seen while off are kept in a list of their own and written with an "off:" prefix,
    // apart from those really shown.
    EXPECT_TRUE(announcer.announcedOff().contains("payment:t1"));
    EXPECT_TRUE(announcer.announced().contains("test:aurelia:2.2.0-beta1")) << "betas go straight to announced";
    const std::string key = announcementAccountKey("alice@example.com");
    EXPECT_EQ(announcedText(), key + "\r\ntest:aurelia:2.2.0-beta1\r\noff:payment:t1");

    std::filesystem::remove(machine.host(folder + "\\no-notifications"));
    announce({reply("t1", "Un"), reply("t2", "Deux")});
    ASSERT_EQ(balloons.asked.size(), 1u);
    EXPECT_EQ(balloons.asked[0].title, "Deux") << "only what is new after notifications came back";
    // No balloon has been answered yet: the round itself moved t1 from the off list to the
    // announced one once notifications were back.
    EXPECT_TRUE(announcer.announced().contains("payment:t1"));
    EXPECT_TRUE(announcer.announcedOff().isEmpty());
}

TEST_F(AnnouncementsTest, ASystemThatHoldsNotificationsBackCountsAsOff) {
    notificationPermission() = 2;
    announce({reply("t1", "Un")});
    EXPECT_TRUE(balloons.asked.empty());
    notificationPermission() = 1;
    // A second announcer with an empty balloon request. Permission is granted again by now, so the
    // missing request alone makes this round count as off.
    Announcer without(texts());
    without.announce("alice", {reply("t9", "x")}, {}, {}, moved, now);
    EXPECT_TRUE(without.announcedOff().contains("payment:t9")) << "no balloon request: off";
}

TEST_F(AnnouncementsTest, BetaVersionsAloneOrTogether) {
    announce({}, {{"aurelia", "Aurelia", "2.2.0-beta1", "Bêta 2"}});
    ASSERT_EQ(balloons.asked.size(), 1u);
    EXPECT_EQ(balloons.asked[0].title, "Aurelia : Bêta 2 disponible");
    EXPECT_EQ(balloons.asked[0].text, "beta body");
    // A lone beta leads to its product's page, built from the id and not from the displayed name.
    EXPECT_EQ(balloons.asked[0].action, "product:aurelia");
    balloons.asked[0].done(true);

    // Aurelia was shown above and is filtered out before the wording is chosen, so the count is 2,
    // not 3.
    announce({}, {{"aurelia", "Aurelia", "2.2.0-beta1", "Bêta 2"}, {"sonwick", "Sonwick", "1.0", "Alpha"},
                  {"ember", "Ember", "3.0", "Bêta"}});
    ASSERT_EQ(balloons.asked.size(), 2u);
    EXPECT_EQ(balloons.asked[1].title, "2 versions");
    EXPECT_EQ(balloons.asked[1].text, "Sonwick, Ember");
    EXPECT_EQ(balloons.asked[1].action, "home");
}

TEST_F(AnnouncementsTest, TheListsKeepTheNewestAndBelongToOneAccount) {
    std::vector<AnnouncedNotice> many;
    for (int i = 0; i < 200; ++i) many.push_back(reply("t" + std::to_string(i), "x"));
    // All 200 keys travel in one balloon, so a single answer records them together and fills the
    // list exactly to its limit.
    announce(many);
    balloons.asked.back().done(true);
    EXPECT_EQ(announcer.announced().size(), 200);
    EXPECT_TRUE(announcer.announced().contains("payment:t0"));
    // The 201st key pushes out t0, the first one added.
    announce({reply("t200", "x")});
    balloons.asked.back().done(true);
    EXPECT_EQ(announcer.announced().size(), 200);
    EXPECT_FALSE(announcer.announced().contains("payment:t0")) << "the oldest goes";
    EXPECT_TRUE(announcer.announced().contains("payment:t200"));

    // Another account starts with empty lists; alice's stay hers.
    announce({reply("t1", "x")}, {}, "bob@example.com");
    // Alice was already told of t1, yet bob gets it as a single new notice: keys are compared
    // within one account only.
    EXPECT_EQ(balloons.asked.back().title, "x");
    EXPECT_TRUE(announcer.announced().isEmpty());
    // Searching backwards from position 0 tests for a prefix. Bob's key already leads the file
    // although his balloon is unanswered, so the change of account was itself written.
    EXPECT_EQ(announcedText().rfind(announcementAccountKey("bob@example.com") + "\r\n", 0), 0u) << "bob's lines first";
    Announcer later(texts());
    // The new announcer learns its account only from this call, which reads alice's list back from
    // the file even with nothing to announce.
    later.announce("Alice@example.com", {}, {}, balloons.request(), moved, now);
    EXPECT_EQ(later.announced().size(), 200);
    EXPECT_TRUE(later.announced().contains("payment:t200"));
}

// Two store accounts take turns on this computer account, in one run and
// from one run to the next: what each was told is not told again, whatever
// the other was told meanwhile.
TEST_F(AnnouncementsTest, AccountsTakingTurnsAreEachToldOnce) {
    const BetaEntry beta{"aurelia", "Aurelia", "2.2.0-beta1", "Bêta 2"};
    // Runs one round and answers its balloon as shown. Returns whether a balloon was asked for,
    // which means the account had not been told before.
    const auto round = [&](Announcer& a, const juce::String& account) {
        const auto before = balloons.asked.size();
        a.announce(account, {}, {beta}, balloons.request(), moved, now);
        if (balloons.asked.size() == before) return false;
        balloons.asked.back().done(true);
        return true;
    };
    EXPECT_TRUE(round(announcer, "alice@example.com"));
    EXPECT_TRUE(round(announcer, "bob@example.com"));
    EXPECT_FALSE(round(announcer, "alice@example.com")) << "alice again in the same run";
    EXPECT_FALSE(round(announcer, "bob@example.com"));
    // This announcer starts with no lists in memory, so only the file can tell it what each
    // account has seen.
    Announcer nextRun(texts());
    EXPECT_FALSE(round(nextRun, "bob@example.com"));
    EXPECT_FALSE(round(nextRun, "alice@example.com")) << "alice after bob, in the next run";
}

// The file as an older build wrote it (one account's lines) is read; the
// other accounts' lines come after the signed-in account's, and the
// accounts signed in longest ago go beyond the eight kept.
TEST_F(AnnouncementsTest, TheFileOfAnOlderBuildIsReadAndOtherAccountsAreBounded) {
    // The local name hides the fixture's account member, which stays in force.
    const std::string alice = announcementAccountKey("alice@example.com");
    // In this form the file has no "account:" lines; everything after the first line belongs to
    // the one account.
    ts::writeHostFile(machine.host(folder + "\\announced.txt"), alice + "\r\ntest:aurelia:2.2.0-beta1\r\noff:payment:t1");
    announce({reply("t1", "Un")}, {{"aurelia", "Aurelia", "2.2.0-beta1", "Bêta 2"}});
    EXPECT_TRUE(balloons.asked.empty()) << "both said already";

    for (int i = 0; i < announcedAccountsKeep; ++i) {
        // Each user is new, so t1 is asked for every time, and each round moves the previous
        // account behind the current one.
        announce({reply("t1", "Un")}, {}, "user" + juce::String(i) + "@example.com");
        balloons.asked.back().done(true);
    }
    const std::string text = announcedText();
    // The current account's key stands bare at the top. The others follow with an "account:"
    // prefix, the latest signed in first, so user6 comes right after user7.
    EXPECT_EQ(text.rfind(announcementAccountKey("user7@example.com") + "\r\npayment:t1\r\naccount:" +
                             announcementAccountKey("user6@example.com") + "\r\npayment:t1\r\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("account:" + alice), std::string::npos) << "alice was the ninth";
    // User0 is the oldest of the eight kept, which shows that the limit drops alice and no one
    // else.
    EXPECT_NE(text.find("account:" + announcementAccountKey("user0@example.com")), std::string::npos);
}

TEST_F(AnnouncementsTest, TheMovedPlugInsAreToldOnceWithinThirtyDays) {
    // Gestures take their time in milliseconds, while the announcer works in seconds.
    Gesture::useFolder(folder, now * 1000);
    MovedNotice record{now - 100, false, false};
    // Both callbacks work on the same local record, so what the announcer keeps is what it reads
    // in the next round.
    moved.read = [&] { return record; };
    moved.keep = [&](const MovedNotice& kept) { record = kept; };
    announce({});
    ASSERT_EQ(balloons.asked.size(), 1u);
    EXPECT_EQ(balloons.asked[0].title, "moved title");
    EXPECT_EQ(balloons.asked[0].action, "home");
    // The record is still unsaid here; the announcer itself must remember that the balloon is on
    // screen.
    announce({});
    EXPECT_EQ(balloons.asked.size(), 1u) << "not again while it shows";
    // The shown answer writes the said mark through keep and also logs a gesture, checked below.
    balloons.asked[0].done(true);
    EXPECT_TRUE(record.said);
    announce({});
    EXPECT_EQ(balloons.asked.size(), 1u) << "said: never again";
    EXPECT_NE(ts::readHostFile(machine.host(folder + "\\gestures.jsonl"))
                  .find("\"kind\":\"note\",\"from\":\"notification\",\"result\":\"placed\",\"step\":\"moved-notice\""),
              std::string::npos);

    // Three records that must stay silent: one exactly as old as the lifetime, so the limit itself
    // is already too late, one dismissed by the user, and one with no time.
    for (const MovedNotice stale : {MovedNotice{now - movedNoticeLifetimeSeconds, false, false},
                                    MovedNotice{now - 10, false, true}, MovedNotice{0, false, false}}) {
        record = stale;
        announce({});
        EXPECT_EQ(balloons.asked.size(), 1u) << stale.movedAt;
    }
    // The gesture folder is set through a static call and would outlast this fixture if it were
    // not replaced.
    Gesture::useFolder("");
}

TEST_F(AnnouncementsTest, TheMovedNoticeFile) {
    const std::string file = folder + "\\plugins-moved.txt";
    ASSERT_TRUE(writeMovedNotice(file, {1700000000, true, false}));
    // The fields are the time, the said flag and the dismissed flag, with flags written as 1 or 0.
    EXPECT_EQ(ts::readHostFile(machine.host(file)), "1700000000 1 0\n");
    const auto read = readMovedNotice(file);
    EXPECT_EQ(read.movedAt, 1700000000);
    EXPECT_TRUE(read.said);
    EXPECT_FALSE(read.dismissed);
    // Any whitespace separates the three numbers; only a 1 sets a flag.
    const struct {
        std::string text;
        MovedNotice read;
    } good[] = {{"1700000000\t0\t1", {1700000000, false, true}},
                {"  1700000000 1\r\n1\n", {1700000000, true, true}},
                {"+1700000000 2 -1\n", {1700000000, false, false}}};
    // In the last row 2 and -1 are valid numbers, so the record is read, but neither is 1 and both
    // flags stay false.
    for (const auto& c : good) {
        ts::writeHostFile(machine.host(file), c.text);
        const auto read = readMovedNotice(file);
        EXPECT_EQ(read.movedAt, c.read.movedAt) << c.text;
        EXPECT_EQ(read.said, c.read.said) << c.text;
        EXPECT_EQ(read.dismissed, c.read.dismissed) << c.text;
    }
    // Not exactly three numbers, a time of 0 or less, or 256 bytes: no notice.
    for (const std::string& bad : {std::string("-5 1 1\n"), std::string("0 1 1\n"), std::string("abc 1 1\n"),
                                   std::string("1700000000 1 yes\n"), std::string("1700000000 1\n"),
                                   std::string("1700000000\n"), std::string("1700000000 1 1 1\n"),
                                   std::string("1700000000 1.0 1\n"), std::string("1700000000 +-1 1\n"),
                                   std::string(""), std::string("1700000000 1 1") + std::string(242, ' ')}) {
        // The last text has three valid numbers in 14 characters; 242 spaces bring it to 256
        // bytes, and its size alone makes it refused.
        ts::writeHostFile(machine.host(file), bad);
        const auto none = readMovedNotice(file);
        // A time of 0 stands for no notice, and the flags must be clear too, even where the text
        // held valid ones, as in "-5 1 1".
        EXPECT_EQ(none.movedAt, 0) << bad;
        EXPECT_FALSE(none.said || none.dismissed) << bad;
    }
}

}  // namespace
