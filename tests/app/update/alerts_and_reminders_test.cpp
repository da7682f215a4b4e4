// The memories of what the user was told: the alert record of
// "update-alerts.txt" and the plug-in update reminders of
// "update-reminders.txt", with a clock the tests set.
#include <gtest/gtest.h>

#include "app/core/data_folders.h"
#include "app/look/language.h"
#include "app/update/update_alerts.h"
#include "app/update/update_reminders.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/temp_machine.h"
#include "tests/app/look/gui_environment.h"

namespace {

namespace ts = testing_support;
using namespace torva::nexory;

// A fixed time in seconds; the tests add whole hours and days to it, such as 25 * 3600.
constexpr std::int64_t T = 1760000000;

TEST(UpdateAlertsFile, ReadingKeepsTheRulesOfEachLine) {
    // Two "said" lines survive: the full failed one and the short "said 1.0.70", which has no word
    // and time 0. Dropped are the ones with an extra word, the word "done", a 13-digit time and an
    // 80-digit version. "accepted 1.0.64 beta" does not replace 1.0.65 either, and the \r\n ending
    // does no harm.
    std::string text = "waiting -5\r\naccepted 1.0.65\nsaid failed 1.0.65 1759990000\nsaid 1.0.70\n"
                       "said failed 1.0.66 17 extra\nsaid done 1.0.67 5\nsaid waiting 1.0.68 1234567890123\n"
                       "said stuck " + std::string(80, '1') + " 5\naccepted 1.0.64 beta\n";
    auto alerts = loadUpdateAlerts(text);
    EXPECT_EQ(alerts.waitingSince, 0) << "a negative wait is no wait";
    EXPECT_EQ(alerts.acceptedVersion, "1.0.65");
    ASSERT_EQ(alerts.said.size(), 2u);
    EXPECT_EQ(alerts.said[0], (UpdateAlerts::Entry{"failed", "1.0.65", 1759990000}));
    EXPECT_EQ(alerts.said[1], (UpdateAlerts::Entry{"", "1.0.70", 0}));
    EXPECT_EQ(alerts.text(), "waiting 0\naccepted 1.0.65\nsaid failed 1.0.65 1759990000\nsaid 1.0.70\n");
    // savedText is the cleaned text, not the one that was read.
    EXPECT_EQ(alerts.savedText, alerts.text());

    // 1 + 25 + 124 lines make 150, so the next "waiting" is the first beyond the limit and 42
    // stays. Of the 25 "said" lines, 20 are kept.
    std::string many = "waiting 42\n";
    for (int i = 0; i < 25; ++i) many += "said failed 1.0." + std::to_string(i) + " 1\n";
    for (int i = 0; i < 124; ++i) many += "noise\n";
    many += "waiting 7\n";  // line 151: not read
    alerts = loadUpdateAlerts(many);
    EXPECT_EQ(alerts.said.size(), 20u);
    EXPECT_EQ(alerts.waitingSince, 42);
}

TEST(UpdateAlertsFile, RaisedOncePerVersionAndFailedOnceADay) {
    UpdateAlerts alerts;
    alerts.raise(0, "1.0.65", T);
    ASSERT_TRUE(alerts.pendingAlert);
    // A raise while another alert is pending is dropped, not queued: after markSaid nothing is
    // waiting.
    alerts.raise(1, "1.0.66", T);
    EXPECT_EQ(alerts.pendingAlert->version, "1.0.65") << "the pending one is kept";
    alerts.markSaid(T);
    EXPECT_FALSE(alerts.pendingAlert);

    // The stored time is still T, so this is 3 hours and the next raise 25 hours after the last
    // telling; only the second is more than a day.
    alerts.raise(0, "1.0.65", T + 3 * 3600);
    EXPECT_FALSE(alerts.pendingAlert) << "a failure of the same version three hours later";
    alerts.raise(0, "1.0.65", T + 25 * 3600);
    EXPECT_TRUE(alerts.pendingAlert) << "and a day later";
    alerts.markSaid(T + 25 * 3600);
    ASSERT_EQ(alerts.said.size(), 1u) << "the entry of that word and version is replaced";

    alerts.raise(1, "1.0.65", T);
    alerts.markSaid(T);
    // The daily repeat is for failures: kind 1 stays silent for the same version even 30 days on.
    alerts.raise(1, "1.0.65", T + 30 * 86400);
    EXPECT_FALSE(alerts.pendingAlert) << "waiting once per version";

    // The form that a line such as "said 1.0.70" is read into: no word and time 0.
    alerts.said.push_back({"", "1.0.80", 0});
    alerts.raise(0, "1.0.80", T);
    EXPECT_FALSE(alerts.pendingAlert) << "a version silenced by a line without a word";

    alerts.raise(2, "", T);
    ASSERT_TRUE(alerts.pendingAlert);
    // An empty version is replaced by a word, so the entry still has a version to be compared by.
    EXPECT_EQ(alerts.pendingAlert->version, "unknown");

    for (int i = 0; i < 30; ++i) {
        // Set directly, past the checks of raise, to fill the list. It is cut to 20 entries with
        // the newest at the back.
        alerts.pendingAlert = UpdateAlerts::Pending{2, "2.0." + std::to_string(i)};
        alerts.markSaid(T);
    }
    EXPECT_EQ(alerts.said.size(), 20u);
    EXPECT_EQ(alerts.said.back().version, "2.0.29");
}

TEST(UpdateAlertsFile, TheAcceptedVersionIsAuditedAtStart) {
    // An accepted version equal to or below the given one is cleared. "1.0.9" shows that parts
    // compare as numbers: as text, 9 would sort after 64.
    for (const char* lower : {"1.0.64", "1.0.9", "0.9.99"}) {
        UpdateAlerts alerts;
        alerts.acceptedVersion = lower;
        alerts.audit("1.0.64");
        EXPECT_TRUE(alerts.acceptedVersion.empty()) << lower;
        EXPECT_FALSE(alerts.pendingAlert);
    }
    // A higher accepted version is the other case: alert kind 3 is raised and the version is kept.
    // The second audit finds it already said and stays quiet.
    UpdateAlerts alerts;
    alerts.acceptedVersion = "1.0.65";
    alerts.audit("1.0.64");
    ASSERT_TRUE(alerts.pendingAlert);
    EXPECT_EQ(alerts.pendingAlert->kind, 3);
    EXPECT_EQ(alerts.acceptedVersion, "1.0.65");
    alerts.markSaid(T);
    alerts.audit("1.0.64");
    EXPECT_FALSE(alerts.pendingAlert) << "said once";
}

// Keeps one UpdateReminderKeeper on the user data folder through a test and records the balloons
// it asks for. Tests steer it through taken, dawRunning and the time passed to announce.
class Reminders : public ts::MachineTest {
protected:
    // The language is a global and the expected titles are English; TearDown puts French back so
    // that later tests do not inherit this choice.
    void SetUp() override {
        look_tests::startGui();
        appearance::currentLanguage = appearance::Language::english;
    }
    void TearDown() override { appearance::currentLanguage = appearance::Language::french; }

    struct Balloon {
        juce::String title, body, link;
    };
    void announce(const std::vector<ReminderNotice>& notices, std::int64_t now, const std::string& account = "ada",
                  bool allowed = true) {
        keeper.remindOfUpdates(notices, accountKey(juce::String(account)), allowed,
                               [this](const juce::String& title, const juce::String& body, const juce::String& link,
                                      std::function<void(bool)> done) {
                                   // Recorded before the answer is given, so a refused balloon
                                   // counts in balloons too.
                                   balloons.push_back({title, body, link});
                                   done(taken);
                               },
                               [this] {
                                   ++dawAsks;
                                   return dawRunning;
                               },
                               now);
    }
    std::string fileText() const {
        // A missing file reads as an empty string, so a check on its content fails instead of
        // crashing.
        const auto text = platform::readTextFile(platform::joinPath(folder, "update-reminders.txt"), 1 << 16);
        return text ? *text : std::string();
    }

    // Members are built in this order: the account is in place before folder is worked out, and
    // keeper takes that folder.
    ts::ScopedAccount alice{"alice"};
    std::string folder = userDataFolder();
    UpdateReminderKeeper keeper{folder};
    std::vector<Balloon> balloons;
    bool taken = true;
    bool dawRunning = false;
    int dawAsks = 0;
    const ReminderNotice verb{"aurelia-verb", "Aurelia Verb", "2.1.0"};
    const ReminderNotice comp{"ferro-comp", "Ferro Comp", "1.3.0"};
};

TEST_F(Reminders, TwoUpdatesGiveOneBalloonThatIsNotRepeated) {
    announce({verb, comp}, T);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, "2 updates available");
    EXPECT_EQ(balloons[0].body, "Open Harbelle Nexory to update.");
    EXPECT_TRUE(balloons[0].link.isEmpty());
    announce({verb, comp}, T + 60);
    EXPECT_EQ(balloons.size(), 1u);
    // After the account key, each line holds two times, the number of reminders and the key
    // "update:ID:VERSION". The call at T + 60 has left both times at T.
    EXPECT_EQ(fileText(), accountKey("ada") + "\n" + std::to_string(T) + " " + std::to_string(T) +
                              " 1 update:aurelia-verb:2.1.0\n" + std::to_string(T) + " " + std::to_string(T) +
                              " 1 update:ferro-comp:1.3.0\n");
}

TEST_F(Reminders, OneUpdateNamesItsPlugInAndLinksToIt) {
    announce({verb}, T);
    ASSERT_EQ(balloons.size(), 1u);
    EXPECT_EQ(balloons[0].title, "Aurelia Verb 2.1.0 is available");
    EXPECT_EQ(balloons[0].link, "product:aurelia-verb");
}

TEST_F(Reminders, TheSameUpdateAgainAfterThreeDaysAndANewOneAtOnce) {
    announce({verb}, T);
    // 259200 is 3 × 86400: one second short of three days gives nothing, the exact three days give
    // the second balloon.
    announce({verb}, T + 259199);
    EXPECT_EQ(balloons.size(), 1u);
    announce({verb}, T + 259200);
    EXPECT_EQ(balloons.size(), 2u);

    // Only comp is due, 100 seconds after the reminder for verb, yet the title counts both
    // updates.
    announce({verb, comp}, T + 259300);
    ASSERT_EQ(balloons.size(), 3u) << "an update seen after the last reminder is due at once";
    EXPECT_EQ(balloons.back().title, "2 updates available");

    // A balloon the system did not take changes nothing: tried again next time.
    ReminderNotice newer = verb;
    newer.version = "2.2.0";
    taken = false;
    announce({newer}, T + 259400);
    taken = true;
    announce({newer}, T + 259500);
    EXPECT_EQ(balloons.size(), 5u);
}

TEST_F(Reminders, NotAllowedOrADawRunningStillKeepsTheList) {
    announce({verb}, T, "ada", false);
    dawRunning = true;
    announce({verb}, T + 1);
    EXPECT_TRUE(balloons.empty());
    // The update is on file with a count of 0: seen, but not yet reminded.
    EXPECT_NE(fileText().find("0 update:aurelia-verb:2.1.0"), std::string::npos);
}

TEST_F(Reminders, TheRunningProgramsAreListedOnlyWhenAReminderIsDue) {
    // Every change of the notices comes here; listing the processes costs
    // the message thread milliseconds.
    announce({}, T);
    // Reminders are not allowed here, so the programs are not listed although the update is new.
    announce({verb}, T + 1, "ada", false);
    EXPECT_EQ(dawAsks, 0);
    dawRunning = true;
    announce({verb}, T + 2);
    EXPECT_EQ(dawAsks, 1);
    EXPECT_TRUE(balloons.empty());
    // The reminder held back by the running DAW is still due, so one second later the programs are
    // listed again and the balloon comes.
    dawRunning = false;
    announce({verb}, T + 3);
    EXPECT_EQ(dawAsks, 2);
    EXPECT_EQ(balloons.size(), 1u);
}

TEST_F(Reminders, AnotherAccountReplacesTheFileAndBadLinesAreSkipped) {
    const std::string key = accountKey("ada");
    // The keeper has written nothing yet, so the folder is made before the file is placed in it.
    ASSERT_EQ(platform::createFolders(folder), 0u);
    // Bad lines here: a count of 100001, a negative time and a line without a key. They are
    // skipped without losing the good line before them.
    ASSERT_EQ(platform::writeFileReplacing(platform::joinPath(folder, "update-reminders.txt"),
                                           key + "\r\n" + std::to_string(T) + " " + std::to_string(T) +
                                               " 1 update:aurelia-verb:2.1.0\r\n" + "5 5 100001 update:x:1\n" +
                                               "-1 5 1 update:y:1\n" + "5 5 1 \n" + "5 5 1 update:ferro-comp:1.3.0\n"),
              0u);
    announce({verb}, T + 10);
    EXPECT_TRUE(balloons.empty()) << "the stored reminder of the same key holds";

    // The time is within three days of the stored reminder, so it is the change of account that
    // makes it due. The file is rewritten under the new key and the old one is gone.
    announce({verb}, T + 20, "grace");
    EXPECT_EQ(balloons.size(), 1u) << "another account has reminded nothing yet";
    EXPECT_TRUE(fileText().starts_with(accountKey("grace") + "\n"));
    EXPECT_EQ(fileText().find(key), std::string::npos);
}

TEST(AccountKey, TheHashOfTheLowerCasedIdentifier) {
    // Lower-cased to "a", which is 97, or 61 in hexadecimal.
    EXPECT_EQ(accountKey("A"), "61");
    EXPECT_EQ(accountKey("ab"), accountKey("AB"));
    EXPECT_EQ(accountKey("ab"), "26a7");  // 97 × 101 + 98
    EXPECT_EQ(accountKey(""), "0");
    // É becomes é, the single code point E9; hashing its two UTF-8 bytes would give another key.
    EXPECT_EQ(accountKey(juce::String::fromUTF8("É")), "e9");
}

}  // namespace
