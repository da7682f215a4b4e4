// The look's lists from a journal, the reserve's purge, the store index,
// the request pass over the installer, and the attempts file.
#include "tests/app/migration/migration_rig.h"

#include "app/migration/migration_attempts.h"
#include "app/migration/migration_installs.h"
#include "app/migration/migration_plan.h"

namespace migration_testing {
namespace {

// stamp dates the copy set aside and at dates the install; the two may differ, as for Sonwick
// below, set aside on the 1st and the 5th and installed on the 5th.
mig::Record installed(const char* identity, const char* format, const char* stamp, std::int64_t at) {
    mig::Record record;
    record.identity = identity;
    record.format = format;
    record.state = "installed";
    record.stamp = stamp;
    record.where = "user";
    record.at = at;
    return record;
}

constexpr std::int64_t day = 86400000;

TEST(LookLists, RestorablesRetryCardsAndDeliveries) {
    const std::int64_t jan1 = mig::stampMs("20250101-100000");
    EXPECT_EQ(jan1, 1735725600000);  // read as UTC
    // Also 15 characters, but the dash sits one place early; a stamp of the wrong shape reads as
    // 0.
    EXPECT_EQ(mig::stampMs("2025010-1000000"), 0);

    mig::Journal journal;
    journal.records.push_back(installed("sonwick", "vst3", "20250105-100000", jan1 + 4 * day));
    journal.records.push_back(installed("sonwick", "aax", "20250101-100000", jan1 + 4 * day));
    journal.records.push_back(installed("calvenor", "vst3", "20250101-100000", jan1));
    // Restored ten days after its install at jan1, which gives Calvenor its status 2 and its retry
    // card.
    journal.restored.push_back({"calvenor", "sound", jan1 + 10 * day, false});
    const std::vector<mig::StoreEntry> entries{{"20250105-100000", "sonwick", "vst3"}};

    mig::Plan plan;
    // Calvenor gets no delivery, yet its copy is listed below; Sonwick's delivery leaves out aax,
    // and that copy is dropped.
    plan.deliveries["Sonwick"] = deliveryOf("Sonwick", {"vst3"});
    mig::Copy vst3{legacywin::productById("sonwick"), legacywin::formatRow("vst3"), "C:\\A", "computer", "1.2.0"};
    mig::Copy aax{legacywin::productById("sonwick"), legacywin::formatRow("aax"), "C:\\B", "computer", ""};
    mig::Copy calvenor{legacywin::productById("calvenor"), legacywin::formatRow("vst3"), "C:\\A", "user", ""};
    const mig::Roots roots;

    auto lists = mig::lookLists(plan, {vst3, aax, calvenor}, journal, entries, roots, jan1 + 11 * day);
    ASSERT_EQ(lists.items.size(), 2u);
    ASSERT_EQ(lists.items[0].copies.size(), 1u);  // the delivery offers no aax
    EXPECT_EQ(lists.items[0].copies[0].version, "1.2.0");
    EXPECT_EQ(lists.items[0].status, 0);
    EXPECT_EQ(lists.items[1].status, 2);  // put back after its last install
    EXPECT_FALSE(lists.betasFound);

    ASSERT_EQ(lists.restorables.size(), 2u);
    const auto& sonwick = lists.restorables[0];
    // Two records of one product join into one entry. It dates from the older stamp, 1 January,
    // not the 5th, so the 30 days end on 31 January.
    EXPECT_EQ(sonwick.formats, juce::StringArray({"vst3", "aax"}));
    EXPECT_EQ(sonwick.asideSince, jan1);
    EXPECT_EQ(sonwick.until, jan1 + 30 * day);
    // One stored format is enough, even though aax has none.
    EXPECT_TRUE(sonwick.canRestore);
    EXPECT_FALSE(lists.restorables[1].canRestore);  // nothing of it is kept in a store

    ASSERT_EQ(lists.retryCards.size(), 1u);
    EXPECT_EQ(lists.retryCards[0].identity, "calvenor");
    // One day after the restore, at day 11, the card is not due; at day 31, 21 days after, it is.
    // The exact wait lies somewhere between and is not fixed here.
    EXPECT_FALSE(lists.retryCards[0].due);

    lists = mig::lookLists(plan, {aax}, journal, entries, roots, jan1 + 31 * day);
    EXPECT_TRUE(lists.items.empty());  // only a copy of a format not offered
    EXPECT_FALSE(lists.restorables[0].canRestore);  // past its 30 days, though still kept
    EXPECT_TRUE(lists.retryCards[0].due);
}

TEST_F(MigrationTest, ReserveDaysOlderThanThirtyDaysArePurgedAndTheIndexIsRead) {
    const std::string reserve = settingsFolder + "\\Anciennes versions\\account";
    // Against the clock's 14 March 2025, 1 January is 72 days old and goes with the vst3 folder
    // inside it, while 10 March is 4 days old and stays. latest is no stamp, so it has no age to
    // go by and stays.
    for (const char* folder : {"20250101-000000", "20250310-000000", "latest"})
        ASSERT_EQ(platform::createFolders(reserve + "\\" + folder + "\\vst3"), 0u);
    // An old stamp on a plain file: the purge takes folders only and does not count this as a
    // failure.
    ASSERT_EQ(platform::writeFileReplacing(reserve + "\\20250102-000000", "a file"), 0u);
    const auto result = mig::purgeReserveDays(reserve, nowMs / 1000);
    EXPECT_EQ(result.removed, 1);
    EXPECT_EQ(result.failed, 0);
    EXPECT_FALSE(exists(reserve + "\\20250101-000000"));
    for (const char* kept : {"20250310-000000", "latest", "20250102-000000"}) EXPECT_TRUE(exists(reserve + "\\" + kept)) << kept;

    const std::string store = mig::userStore({{}, localAppData});
    ASSERT_EQ(platform::createFolders(store), 0u);
    // Of six lines two survive. The title, the format au, the stamp one digit short and the
    // product nobody are skipped without ending the read, and both line endings are taken.
    ASSERT_EQ(platform::writeFileReplacing(store + "\\index.txt",
                                           "legacy store index\r\n20250310-090000 sonwick vst3\r\n"
                                           "20250310-090000 sonwick au\n20250310-09000 quorvel clap\n"
                                           "20250311-090000 nobody vst3\n20250311-090000 quorvel clap\n"),
              0u);
    const auto entries = mig::readStoreIndex(store);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].stamp, "20250311-090000");
    EXPECT_EQ(entries[1].product, "quorvel");
    EXPECT_EQ(entries[1].format, "clap");
}

TEST(RequestList, LookFirstThenInstallUntilStopped) {
    replace::Request a, b;
    a.productId = "Sonwick";
    b.productId = "Quorvel";
    std::vector<std::string> calls;
    replace::Copy copy;
    copy.path = "C:\\x\\Quorvel.vst3";
    const auto look = [&](const replace::Request& r) {
        calls.push_back("look " + r.productId);
        auto outcome = outcomeOf(r.productId == "Quorvel" ? 2 : 0);
        if (outcome.code == 2) outcome.unknown.push_back(copy);
        return outcome;
    };
    bool stop = false;
    const auto install = [&](const replace::Request& r) {
        calls.push_back("install " + r.productId + " " + std::to_string(static_cast<int>(r.answer)));
        stop = true;
        return outcomeOf(1);
    };
    // With no answer given, looks run for both requests, and Quorvel's question holds back the
    // install of Sonwick too.
    auto run = mig::runRequestList({a, b}, replace::Answer::none, look, install, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"look Sonwick", "look Quorvel"}));
    EXPECT_EQ(run.questions.size(), 1u);
    EXPECT_TRUE(run.results.empty());

    calls.clear();
    // An answer skips the looks and goes to install with each request. stop is set by the first
    // install but does not matter, as the stop check passed is empty.
    run = mig::runRequestList({a, b}, replace::Answer::replace, look, install, {});
    EXPECT_EQ(calls, (std::vector<std::string>{"install Sonwick 1", "install Quorvel 1"}));
    EXPECT_EQ(run.results.size(), 2u);

    calls.clear();
    stop = false;
    // The check is asked between installs: Sonwick's sets stop, so Quorvel is not started and has
    // no result.
    run = mig::runRequestList({a, b}, replace::Answer::keep, look, install, [&] { return stop; });
    EXPECT_EQ(calls, (std::vector<std::string>{"install Sonwick 2"}));
    EXPECT_EQ(run.results.size(), 1u);
}

TEST(RequestList, ProgressWordsAndTheDeliveryOfOneFormat) {
    InstallProgress p;
    p.text = "stopped";
    EXPECT_EQ(mig::progressWords(p), "stopped");
    // The same p gathers more fields, so the expected texts build on one another, and the first
    // text moves into brackets.
    p.step = "aside";
    p.code = 5;
    p.everythingPutBack = false;
    EXPECT_EQ(mig::progressWords(p), "at aside, code 5 NOT everything put back (stopped)");
    p.dawRetry = true;
    EXPECT_EQ(mig::progressWords(p), "daw-holds-file at aside, code 5 NOT everything put back (stopped)");
    // dawRetry is still true here, so an unanswered question comes ahead of it.
    p.unknown.push_back({});
    EXPECT_TRUE(mig::progressWords(p).startsWith("question-unanswered at aside"));

    const auto both = deliveryOf("Sonwick", {"vst3", "aax"});
    const auto aax = mig::deliveryForFormat(both, "aax");
    ASSERT_TRUE(aax.isObject());
    EXPECT_EQ(aax.getProperty("version", {}).toString(), "2.0.0");
    ASSERT_EQ(aax.getProperty("artifacts", {}).size(), 1);
    EXPECT_EQ(aax.getProperty("artifacts", {})[0].getProperty("format", {}).toString(), "aax");
    EXPECT_EQ(both.getProperty("artifacts", {}).size(), 2);  // the original is left whole
    EXPECT_TRUE(mig::deliveryForFormat(both, "clap").isVoid());
    EXPECT_TRUE(mig::deliveryForFormat(json(R"({"version": "1"})"), "vst3").isVoid());
}

TEST_F(MigrationTest, AttemptsAreReadWithinTheirLimitsAndKeptToTwenty) {
    ASSERT_EQ(platform::writeFileReplacing(
                  settingsFolder + "\\migration-attempts.json",
                  R"({"attempts": [{"at": 0, "outcome": "done"}, {"at": 5, "outcome": ""},
                      {"at": 7, "outcome": "done", "failures": 5000, "betas": "yes", "nexory": 3},
                      {"at": 8, "outcome": "failed", "failures": -3, "steps": [{"identity": "sonwick-beta", "state": "done"}]},
                      {"at": 9, "outcome": "failed", "failures": "7"}, 12]})"),
              0u);
    // Three of six entries are dropped: a time of 0, an empty outcome and the bare 12, which is no
    // object. In those kept, failures is held within 0 to 1000 (5000 becomes 1000, -3 becomes 0),
    // and a value of the wrong type reads as the default, as with betas, nexory and the text "7".
    auto attempts = mig::loadAttempts(settingsFolder);
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].failures, 1000);
    EXPECT_FALSE(attempts[0].betas);
    EXPECT_TRUE(attempts[0].nexory.isEmpty());
    EXPECT_EQ(attempts[1].failures, 0);
    EXPECT_EQ(attempts[2].failures, 0);
    // A done step counts even though its attempt failed, and the beta's identity leads to the
    // plain product name.
    EXPECT_EQ(mig::migratedProducts({}, attempts), (std::set<juce::String>{"Sonwick"}));

    // 3 read plus 19 recorded make 22; the limit of 20 drops those at 7 and 8, so 9 comes first.
    // The note is cut from 500 to 400 characters and the steps from 14 to 12.
    for (int i = 0; i < 19; ++i) {
        mig::Attempt attempt;
        attempt.at = 100 + i;
        attempt.outcome = "failed";
        attempt.note = juce::String::repeatedString("n", 500);
        attempt.steps.resize(14);
        ASSERT_TRUE(mig::recordAttempt(settingsFolder, attempt));
    }
    attempts = mig::loadAttempts(settingsFolder);
    ASSERT_EQ(attempts.size(), 20u);
    EXPECT_EQ(attempts.front().at, 9);  // the two oldest are gone
    EXPECT_EQ(attempts.back().note.length(), 400);
    EXPECT_EQ(attempts.back().steps.size(), 12u);
    const auto text = read(settingsFolder + "\\migration-attempts.json");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_LT(text.find("\"failures\""), text.find("\"nexory\""));

    std::string error;
    EXPECT_FALSE(mig::recordAttempt({}, {}, &error));
    EXPECT_EQ(error, "no settings folder");
}

TEST_F(MigrationTest, PendingAsideTellsWhetherACopyIsBeingSetAside) {
    // 2 means it cannot be told, as with no folder name; a folder with no journal is a plain 0.
    EXPECT_EQ(mig::pendingAside({}), 2);
    EXPECT_EQ(mig::pendingAside(settingsFolder), 0);
    const std::string file = settingsFolder + "\\migration.json";
    const struct {
        const char* text;
        int answer;
    } rows[] = {
        {R"({"v": 1, "records": [{"identity": "sonwick", "state": "installed"}]})", 0},
        {R"({"v": 1, "records": [{"identity": "sonwick", "state": "aside"}]})", 1},
        {R"({"v": 1, "records": [{"identity": "sonwick", "state": "started"}]})", 1},
        {R"({"v": 2, "records": []})", 2},
        {R"({"v": 1, "records": {}})", 2},
        {R"({"v": 1})", 0},
    };
    // aside and started are moves under way and give 1. Another version, or records that are not a
    // list, give 2, but a journal lacking records altogether gives 0.
    for (const auto& row : rows) {
        ASSERT_EQ(platform::writeFileReplacing(file, row.text), 0u);
        EXPECT_EQ(mig::pendingAside(settingsFolder), row.answer) << row.text;
    }
    mig::Journal journal;
    journal.records.push_back(installed("quorvel", "vst3", "", 1));
    auto moved = installed("calvenor", "vst3", "", 1);
    moved.operation = "op-1";  // the installer's own move: not a migration
    journal.records.push_back(moved);
    EXPECT_EQ(mig::migratedProducts(journal, {}), (std::set<juce::String>{"Quorvel"}));
}

}  // namespace
}  // namespace migration_testing
