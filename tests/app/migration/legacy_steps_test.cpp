// The elevated legacy steps: grants before request files, the batch that
// never starts the updater when a grant is refused, stale requests, and the
// finishing of half-done work recorded in the journal.
#include "tests/app/migration/migration_rig.h"

#include "app/install/updater_requests.h"
#include "app/migration/legacy_steps.h"

namespace migration_testing {
namespace {

// Fixture whose agent follows a script: each grant asked for is noted in asked and takes the next
// word from answers. When the script runs out the answer is "ok", so a test that must not get a
// grant has to supply enough refusals.
class LegacyStepsTest : public MigrationTest {
public:
    void SetUp() override {
        MigrationTest::SetUp();
        grantAgent() = [this](std::vector<std::uint8_t> payload) {
            const std::string text(payload.begin(), payload.end());
            asked.push_back(text.substr(text.find("name=") + 5, text.find('\n', text.find("name=")) - text.find("name=") - 5));
            Reply reply;
            const std::string answer = answers.empty() ? "ok" : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            // Three cases: "ok" grants, "GRANT_REFUSED" is a denial, and other words such as
            // "GRANT_NOT_READY" become a storage error with the word as its code. Only "ok" is
            // affirmative.
            reply.status = answer == "ok" ? ReplyStatus::ok : answer == "GRANT_REFUSED" ? ReplyStatus::denied : ReplyStatus::storageError;
            reply.affirmative = answer == "ok";
            reply.code = answer == "ok" ? "" : answer;
            return reply;
        };
    }
    void TearDown() override {
        // Emptied before the fixture goes, as the function refers to its lists.
        grantAgent() = {};
        MigrationTest::TearDown();
    }
    // Names of what now lies in the folder of pending requests; a folder that cannot be listed
    // gives an empty list.
    std::vector<std::string> pendingFiles() {
        std::vector<std::string> names;
        if (const auto listing = platform::listFolder(testing_support::pendingFolder))
            for (const auto& entry : *listing) names.push_back(entry.name);
        return names;
    }
    const mig::Roots roots() const { return {testing_support::updatesFolder, localAppData}; }

    std::vector<std::string> asked, answers;
};

// The first grant is given and the second refused. The batch stands or falls as a whole: both
// replies are empty, and the first request is not left behind for a later run of the updater to
// pick up.
TEST_F(LegacyStepsTest, ARefusedGrantInABatchGivesNoAnswerAndLeavesNoRequest) {
    answers = {"ok", "GRANT_REFUSED"};
    const auto replies = mig::sendLegacyRequests(roots(), {"legacy-programs-aside-sonwick", "legacy-programs-aside-quorvel"});
    EXPECT_EQ(asked, (std::vector<std::string>{"legacy-programs-aside-sonwick.req", "legacy-programs-aside-quorvel.req"}));
    EXPECT_EQ(replies, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(pendingFiles().empty());
}

// No request goes without its grant, not even when the grants folder stays
// not ready after a run of the service.
TEST_F(LegacyStepsTest, AGrantFolderNotReadyTwiceWritesNoRequest) {
    // One answer for the first try and one for the second. Two grants asked and no file shows that
    // the retry happens once and that the request is then given up.
    answers = {"GRANT_NOT_READY", "GRANT_NOT_READY"};
    const auto written = mig::writeLegacyRequests(testing_support::pendingFolder, {"legacy-restore-sonwick-vst3"});
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(pendingFiles().empty());
    // Now the retry succeeds, and the result is the full path of the file written.
    answers = {"GRANT_NOT_READY", "ok"};
    EXPECT_EQ(mig::writeLegacyRequests(testing_support::pendingFolder, {"legacy-restore-sonwick-vst3"}),
              (std::vector<std::string>{testing_support::pendingFolder + "\\legacy-restore-sonwick-vst3.req"}));
    // An empty folder gives no request although the script is used up and the agent would say
    // "ok".
    EXPECT_TRUE(mig::writeLegacyRequests({}, {"legacy-x"}).empty());
}

// The limit is 60 seconds: 40 stays, 61 goes. A stamp an hour ahead goes too, since its age could
// never be trusted to run out. Names that do not fit are left alone however old they are.
TEST_F(LegacyStepsTest, StaleRequestsGoAfterAMinuteOrWhenStampedAhead) {
    // Read once, so that all the rows are measured from the same moment.
    const platform::FileTime now = platform::fileTimeNow();
    const struct {
        const char* name;
        platform::FileTime written;
        bool stays;
    } rows[] = {
        // Young by a margin a loaded machine's slow writes cannot eat.
        {"legacy-young.req", now - 40 * legacywin::fileTimeSecond, true},
        {"legacy-old.req", now - 61 * legacywin::fileTimeSecond, false},
        {"legacy-ahead.req", now + 3600 * legacywin::fileTimeSecond, false},
        {"legacy-.req", now - 3600 * legacywin::fileTimeSecond, true},   // too short a name
        {"install-vst3.req", now - 3600 * legacywin::fileTimeSecond, true},
    };
    for (const auto& row : rows) {
        const std::string path = testing_support::pendingFolder + "\\" + row.name;
        ASSERT_EQ(platform::writeFileReplacing(path, ""), 0u);
        // The stamp is set after the file is written, because writing would replace it with the
        // current time.
        ASSERT_EQ(platform::setLastWriteTime(path, row.written), 0u);
    }
    // A folder whose name fits the pattern must stay: only files count as requests.
    ASSERT_EQ(platform::createFolders(testing_support::pendingFolder + "\\legacy-folder.req"), 0u);
    mig::removeStaleRequests(roots());
    for (const auto& row : rows)
        EXPECT_EQ(exists(testing_support::pendingFolder + "\\" + row.name), row.stays) << row.name;
    EXPECT_TRUE(exists(testing_support::pendingFolder + "\\legacy-folder.req"));
}

// The folder a copy came from is read from origin.txt, under the store, the stamp and the format.
// Anything unclear gives an empty string instead of a guess, because a copy could otherwise be
// restored to the wrong place.
TEST_F(LegacyStepsTest, OriginFolderNeedsExactlyOneLine) {
    const std::string store = mig::userStore(roots());
    const std::string formatFolder = store + "\\20250310-090000\\vst3";
    ASSERT_EQ(platform::createFolders(formatFolder), 0u);
    ASSERT_EQ(platform::writeFileReplacing(formatFolder + "\\origin.txt", "C:\\Audio\\VST3\n"), 0u);
    EXPECT_EQ(mig::originFolder(store, "20250310-090000", "vst3"), "C:\\Audio\\VST3");
    // The stamp is one digit short, and below "au" has no folder in this store; both give nothing.
    EXPECT_EQ(mig::originFolder(store, "20250310-09000", "vst3"), "");
    EXPECT_EQ(mig::originFolder(store, "20250310-090000", "au"), "");
    // With two lines there is no telling which is meant, so neither is used.
    ASSERT_EQ(platform::writeFileReplacing(formatFolder + "\\origin.txt", "C:\\Audio\\VST3\nC:\\Other\n"), 0u);
    EXPECT_EQ(mig::originFolder(store, "20250310-090000", "vst3"), "");

    mig::Record record;
    record.identity = "sonwick";
    record.format = "vst3";
    record.stamp = "20250310-090000";
    record.where = "user";
    // The copy is listed in the reserve, but the two-line file leaves its origin unknown, which
    // counts as a missing folder. With an empty list the reserve is the obstacle named, even
    // though the origin is just as unknown.
    EXPECT_EQ(mig::restoreObstacle(record, {{"20250310-090000", "sonwick", "vst3"}}, roots()), "its-folder-is-missing");
    EXPECT_EQ(mig::restoreObstacle(record, {}, roots()), "not-in-the-reserve");
}

// Builds a journal record in a half-done state. The format is always vst3 here; a caller that
// needs another changes it afterwards.
mig::Record unfinished(const char* identity, const char* state, const char* where, const std::string& stamp,
                       std::int64_t at, const std::string& path, const std::string& token, const char* operation) {
    mig::Record record;
    record.identity = identity;
    record.format = "vst3";
    record.state = state;
    record.where = where;
    record.stamp = juce::String(stamp);
    record.at = at;
    record.path = juce::String(path);
    record.token = juce::String(token);
    record.operation = operation;
    return record;
}

// One journal holds five records that must end in different ways: asked of the updater, confirmed,
// put back by a plain move, blocked by an occupied place, and left alone because finished. The
// refusals show which of them need the agent.
TEST_F(LegacyStepsTest, HalfDoneWorkIsConfirmedOrPutBack) {
    // More refusals than the test can use, since an exhausted script would answer "ok".
    answers = std::vector<std::string>(8, "GRANT_REFUSED");  // no updater run here
    const std::int64_t at = mig::stampMs("20250314-101500");
    const std::string store = mig::computerStore(roots());
    // Two days of the computer store hold a Calvenor.vst3: the older one is
    // another move's; the day of this record is the one at most 5 s before it.
    placeBundle(store + "\\20250301-080000\\vst3", "Calvenor.vst3", known("calvenor", "vst3"));
    // 10:14:58 is 2 seconds before the record's 10:15:00 and so within the 5 allowed; the other
    // folder is 13 days older.
    placeBundle(store + "\\20250314-101458\\vst3", "Calvenor.vst3", known("calvenor", "vst3"));
    // The current edition took Sonwick's place: an "aside" record is confirmed.
    placeBundle(usual("vst3"), "Sonwick.vst3", current("Sonwick", "VST3"));
    // A copy of the account's reserve goes back to its free place; another finds its place taken.
    const std::string reserve = settingsFolder + "\\Anciennes versions\\account\\20250314-101500";
    placeBundle(reserve, "Quorvel.vst3", known("quorvel", "vst3"));
    placeFile(reserve, "Quorvel.clap", known("quorvel", "clap"));
    // Three bytes that are no known edition, former or current: the place is taken, but not by
    // something that would confirm the migration.
    placeFile(usual("clap"), "Quorvel.clap", legacy_testing::Bytes{1, 2, 3});

    mig::Journal journal;
    // The stamp is empty because the work stopped after "started"; it has to be found from the
    // store's folders.
    journal.records.push_back(unfinished("calvenor", "started", "computer", "", at, usual("vst3") + "\\Calvenor.vst3", "", "op-1"));
    journal.records.push_back(unfinished("sonwick", "aside", "computer", "20250314-101500", at, usual("vst3") + "\\Sonwick.vst3", "", "op-1"));
    journal.records.push_back(unfinished("quorvel", "started", "account", "", at, usual("vst3") + "\\Quorvel.vst3", reserve + "\\Quorvel.vst3", "op-1"));
    auto clap = unfinished("quorvel", "aside", "account", "20250314-101500", at, usual("clap") + "\\Quorvel.clap", reserve + "\\Quorvel.clap", "op-1");
    clap.format = "clap";
    journal.records.push_back(clap);
    journal.records.push_back(unfinished("quorvel", "installed", "account", "", at, "", "", "op-0"));  // finished: untouched
    ASSERT_TRUE(mig::writeJournal(settingsFolder, journal));

    // Works from the journal and the disk alone, with no engine, as after a program that stopped
    // midway.
    mig::putBackUnfinished(roots(), settingsFolder);

    const auto after = mig::readJournal(settingsFolder);
    std::vector<std::string> states;
    for (const auto& r : after.records)
        states.push_back(r.identity.toStdString() + " " + r.format.toStdString() + " " + r.state.toStdString() + " " + r.stamp.toStdString());
    // Five records become four: Quorvel's started vst3 is back in its place and its record is
    // gone. The last entry ends in a space because its stamp is empty.
    EXPECT_EQ(states, (std::vector<std::string>{
                          "calvenor vst3 aside 20250314-101458",  // its day found; the updater gave no answer
                          "sonwick vst3 installed 20250314-101500",
                          "quorvel clap aside 20250314-101500",  // occupied and no current edition there: kept as it is
                          "quorvel vst3 installed ",
                      }));
    EXPECT_TRUE(exists(usual("vst3") + "\\Quorvel.vst3"));
    EXPECT_TRUE(exists(reserve + "\\Quorvel.clap"));
    // The file that held the place keeps its three bytes; the kept copy did not overwrite it.
    EXPECT_EQ(read(usual("clap") + "\\Quorvel.clap"), std::string("\x01\x02\x03"));

    std::vector<std::string> reported;
    // The reports come in the reverse of the journal's order, the latest work undone first, and
    // the finished record gives none. The last word tells who was concerned: "disk" for the
    // account's copies, "service" for the computer's.
    for (const auto& g : gesturesOf("put-back-unfinished")) reported.push_back(g.product + " " + g.formats + " " + g.result + " " + g.kind);
    EXPECT_EQ(reported, (std::vector<std::string>{"quorvel clap occupied disk", "quorvel vst3 done disk",
                                                  "sonwick vst3 kept service", "calvenor vst3 no-answer service"}));
    // Only Calvenor's put-back went to the agent; Sonwick was kept without the updater.
    EXPECT_EQ(asked, (std::vector<std::string>{"legacy-put-back-20250314-101458-vst3-Calvenor.vst3.req"}));
}

}  // namespace
}  // namespace migration_testing
