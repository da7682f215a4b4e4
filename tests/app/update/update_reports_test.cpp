// Update reports: the contract of a report's JSON, the sequence file, the
// queue's pruning, the sender's answers from the store double, and the
// user's switch; beside them the installation identifier both report
// streams share.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/core/data_folders.h"
#include "app/core/program_log.h"
#include "app/reports/incidents/installation_identity.h"
#include "app/update/update_reports.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "support/as_account.h"
#include "support/store_double.h"
#include "support/temp_machine.h"
#include "support/test_pki.h"

namespace {

namespace ts = testing_support;
namespace ur = torva::nexory::updatereport;
using torva::nexory::reports::installationIdentity;
using torva::nexory::reports::isUuidV4;

// A set time in seconds, handed to the calls in place of the real clock, so the age limits can be
// tested to the second.
constexpr std::int64_t now = 1760000000;
// A lower-case version 4 identifier: the third group begins with 4 and the fourth with a. The
// tests below spoil exactly these traits.
const std::string installation = "1b4e28ba-2fa1-4d2b-a83e-5f2f1c9e7a10";

// A report that keeps the whole contract, with the optional values left unset. Tests change one
// thing in it, so a refusal can be put down to that change.
ur::Event goodEvent() {
    ur::Event e;
    e.eventId = "7f0c2a51-9d3e-4b8a-b1c2-3d4e5f607182";
    e.installationId = installation;
    e.sequence = 7;
    e.sentAt = now;
    e.profile = "staging";
    e.platform = "windows";
    e.arch = "x64";
    e.system = "10.0.19045";
    e.appVersion = "1.0.64";
    e.stage = "feedVerified";
    e.outcome = "upToDate";
    return e;
}

// The text is compared whole, so the order of the fields counts too. Values that are not set
// appear as null and are not left out, and the last time is 1760000000 - 60 = 1759999940.
TEST(UpdateReportContract, TheJsonOfAReport) {
    auto e = goodEvent();
    e.agentVersion = "1.0.64";
    e.behind = {"agent", "service"};
    e.outcome = "componentBehind";
    e.notice = "feedSilence";
    e.lastFeedVerifiedAt = now - 60;
    EXPECT_EQ(*ur::eventJson(e),
              "{\"schema\":1,\"eventId\":\"7f0c2a51-9d3e-4b8a-b1c2-3d4e5f607182\",\"installationId\":\"" + installation +
                  "\",\"sequence\":7,\"sentAt\":1760000000,\"profile\":\"staging\",\"platform\":\"windows\","
                  "\"arch\":\"x64\",\"system\":\"10.0.19045\",\"components\":{\"app\":\"1.0.64\",\"agent\":\"1.0.64\","
                  "\"service\":null},\"reinstalled\":false,\"attemptId\":null,\"targetVersion\":null,"
                  "\"stage\":\"feedVerified\",\"outcome\":\"componentBehind\",\"behind\":[\"agent\",\"service\"],"
                  "\"errorCode\":null,\"notice\":\"feedSilence\",\"lastFeedVerifiedAt\":1759999940}");
    // The key holds neither the event id, the sequence nor a time, so two reports that say the
    // same thing get the same key. Unset values keep their place between the bars, and each
    // component behind is followed by a comma.
    EXPECT_EQ(ur::reportKey(e), "feedVerified|componentBehind|||agent,service,|feedSilence");
}

// Each case is a name for the failure output, a change to the good event, and whether a JSON text
// may still be built. Several come in pairs on both sides of a limit: a build of six digits passes
// and one of seven does not.
TEST(UpdateReportContract, EveryRuleOfTheContract) {
    using Change = std::function<void(ur::Event&)>;
    const std::vector<std::tuple<const char*, Change, bool>> cases = {
        {"as it is", [](ur::Event&) {}, true},
        {"upper-case event id", [](ur::Event& e) { e.eventId = "7F0C2A51-9D3E-4B8A-B1C2-3D4E5F607182"; }, false},
        {"version-1 installation", [](ur::Event& e) { e.installationId[14] = '1'; }, false},
        {"sequence 0", [](ur::Event& e) { e.sequence = 0; }, false},
        {"sequence at the top", [](ur::Event& e) { e.sequence = 2147483647; }, true},
        {"sent before 2023", [](ur::Event& e) { e.sentAt = 1699999999; }, false},
        {"profile", [](ur::Event& e) { e.profile = "test"; }, false},
        {"arch", [](ur::Event& e) { e.arch = "x86"; }, false},
        {"system with a 6-digit build", [](ur::Event& e) { e.system = "10.0.226310"; }, true},
        {"system with a 7-digit build", [](ur::Event& e) { e.system = "10.0.2263100"; }, false},
        {"app version with 6 digits", [](ur::Event& e) { e.appVersion = "1.0.100000"; }, false},
        {"app version with a leading zero", [](ur::Event& e) { e.appVersion = "1.01.0"; }, false},
        {"a failure without a code", [](ur::Event& e) { e.outcome = "failed"; }, false},
        {"a failure with its code", [](ur::Event& e) { e.outcome = "failed"; e.errorCode = "downloadFailed"; }, true},
        {"a code while offline", [](ur::Event& e) { e.outcome = "offline"; e.errorCode = "other"; }, false},
        {"an unknown code", [](ur::Event& e) { e.outcome = "refused"; e.errorCode = "unknown"; }, false},
        {"behind without componentBehind", [](ur::Event& e) { e.behind = {"agent"}; }, false},
        {"componentBehind without behind", [](ur::Event& e) { e.outcome = "componentBehind"; }, false},
        {"behind three times",
         [](ur::Event& e) {
             // Three entries are more than the two components that can be named here, and one of
             // them is repeated as well.
             e.outcome = "componentBehind";
             e.behind = {"agent", "service", "agent"};
         },
         false},
        {"agent twice",
         [](ur::Event& e) {
             // Two entries are within the allowed number, so only the repetition can be the reason
             // for the refusal.
             e.outcome = "componentBehind";
             e.behind = {"agent", "agent"};
         },
         false},
        {"updated at installed",
         [](ur::Event& e) {
             // The attempt and the target are filled in, so the stage is the one thing wrong. The
             // next case differs from this one in the stage alone and is accepted.
             e.outcome = "updated";
             e.stage = "installed";
             e.attemptId = installation;
             e.targetVersion = "1.0.64";
         },
         false},
        {"updated at relaunched",
         [](ur::Event& e) {
             e.outcome = "updated";
             e.stage = "relaunched";
             // Any well-formed identifier does here; the installation's is reused for convenience
             // and has no link to the attempt.
             e.attemptId = installation;
             e.targetVersion = "1.0.64";
         },
         true},
        {"updated without an attempt", [](ur::Event& e) { e.outcome = "updated"; e.stage = "relaunched"; }, false},
        {"an attempt without a target", [](ur::Event& e) { e.attemptId = installation; }, false},
        {"an unknown notice", [](ur::Event& e) { e.notice = "other"; }, false},
        {"a feed verified before 2023", [](ur::Event& e) { e.lastFeedVerifiedAt = 5; }, false},
    };
    for (const auto& [what, change, built] : cases) {
        // A fresh event for each case, so one case's change cannot carry over into the next.
        auto e = goodEvent();
        change(e);
        EXPECT_EQ(ur::eventJson(e).has_value(), built) << what;
    }
}

// Sequences and times past 64 bits are refused, not wrapped.
TEST(UpdateReportQueue, NumbersPastSixtyFourBitsAreRefused) {
    // A queue line is the sequence, the time in seconds and a JSON object, parted by single
    // spaces. Each row below spoils one of the two numbers or sits right at the edge of what 64
    // bits hold.
    const std::string t = std::to_string(now);
    const struct {
        std::string line;
        bool kept;
    } cases[] = {
        {"9223372036854775807 " + t + " {}", true},
        {"-999999999999999999 " + t + " {}", true},
        {"-9223372036854775808 " + t + " {}", true},
        {"9223372036854775808 " + t + " {}", false},
        {"9999999999999999999 " + t + " {}", false},
        {"-9999999999999999999 " + t + " {}", false},
        {"1 9999999999999999999 {}", false},
        {"+1 " + t + " {}", false},
        {"- " + t + " {}", false},
    };
    // Each text is one line without a line end, so parsing gives one entry or none.
    for (const auto& c : cases) EXPECT_EQ(ur::parseQueue(c.line).size(), c.kept ? 1u : 0u) << c.line;
}

TEST(UpdateReportQueue, ParsingAndPruning) {
    auto entries = ur::parseQueue(
        "3 " + std::to_string(now) + " {\"a\":1}\n"
        "\n"
        "x 5 {}\n"
        "4 " + std::to_string(now) + " not-json\n"
        "2 " + std::to_string(now - 1209601) + " {}\n"
        "5 " + std::to_string(now + 3601) + " {}\n"
        "1 " + std::to_string(now + 3600) + " {}\n"
        "6 " + std::to_string(now - 1209600) + " {}\n"
        // Numbers past 64 bits are unreadable, not wrapped.
        "9999999999999999999 " + std::to_string(now) + " {}\n"
        "7 99999999999999999999 {}\n"
        "9223372036854775807 " + std::to_string(now) + " {\"largest\":1}");
    // Sequences 3, 2, 5, 1, 6 and the largest are left. The blank line, the sequence "x", the text
    // that is no JSON and the two numbers too large are dropped. Parsing does not look at age, so
    // 2 and 5 are still there.
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries.back().sequence, 9223372036854775807);
    // Its time is valid and its sequence the highest, so it would survive the pruning and blur the
    // count of three.
    entries.pop_back();
    // Fourteen days are 1209600 seconds: sequence 6 is exactly that old and stays, sequence 2 is
    // one second older and goes. In the other direction an hour ahead is allowed, so 1 stays and
    // 5, at 3601 seconds, goes. What is left comes out sorted by sequence.
    ur::pruneQueue(entries, now);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].sequence, 1);
    EXPECT_EQ(entries[1].sequence, 3);
    EXPECT_EQ(entries[2].sequence, 6);

    std::vector<ur::QueuedReport> many;
    // Filled from 60 down to 1, all with the same time, so only the limit of fifty applies. The
    // ten lowest go, and 11 to 60 come back in ascending order.
    for (int i = 60; i >= 1; --i) many.push_back({i, now, "{}"});
    ur::pruneQueue(many, now);
    ASSERT_EQ(many.size(), 50u);
    EXPECT_EQ(many.front().sequence, 11);
    EXPECT_EQ(many.back().sequence, 60);
}

// Runs the sender against a store double in a temporary machine, with its files in the user data
// folder and its log lines caught in a list.
class UpdateReportSender : public ts::MachineTest {
protected:
    void SetUp() override {
        ts::trustTestRoots();
        store.emplace();
        folder = torva::nexory::userDataFolder();
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(platform::createFolders(folder), 0u);
        // Written beforehand so that the reports carry a known identifier; otherwise one would be
        // drawn at random and the queue's text could not be compared.
        ASSERT_EQ(platform::writeFileReplacing(file("installation-id"), installation), 0u);
        // The sender works on its own thread while the test waits, so its log lines are added
        // under the lock.
        sender = std::make_unique<ur::Sender>(folder, store->origin(), [this](const juce::String& line) {
            std::lock_guard lock(linesMutex);
            lines.push_back(line.toStdString());
        });
    }

    std::string file(const char* name) const { return platform::joinPath(folder, name); }
    // A file that cannot be read gives "(none)", which keeps a missing file apart from an empty
    // one in the comparisons.
    std::string read(const char* name) const {
        auto text = platform::readTextFile(file(name), 1 << 20);
        return text ? *text : std::string("(none)");
    }
    // Returns nothing because ASSERT_EQ can only be used in a function without a return value.
    void write(const char* name, const std::string& text) { ASSERT_EQ(platform::writeFileReplacing(file(name), text), 0u); }
    // Hands out a copy made under the lock, so the caller can search it while the sender may still
    // be adding lines.
    std::vector<std::string> logged() {
        std::lock_guard lock(linesMutex);
        return lines;
    }
    // startSending returns before the pass is over, so this polls until the sender is idle, for at
    // most 3000 waits of 10 ms, about thirty seconds.
    void sendAndWait() {
        ur::startSending(*sender, now);
        // A bound only: ten posts and their file writes on a loaded machine.
        for (int i = 0; i < 3000 && sender->sending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(sender->sending());
    }
    // The bodies come in the order in which the store received them. The store must still be
    // there, so this cannot be called once a test has reset it.
    std::vector<std::string> reportPosts() const {
        std::vector<std::string> bodies;
        for (const auto& r : store->requests())
            if (r.path == "/api/v1/nexory/update-report") bodies.push_back(r.body);
        return bodies;
    }

    ts::ScopedAccount alice{"alice"};
    // Optional so that SetUp can start it and a test can take it away to play a store that does
    // not answer.
    std::optional<ts::StoreDouble> store;
    std::string folder;
    std::unique_ptr<ur::Sender> sender;
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

TEST_F(UpdateReportSender, TheSequenceFileNumbersEveryReport) {
    // What the file holds and what must stand there after one report. Blanks and line ends around
    // a number are ignored, 2147483647 is followed by 1, and a negative number or plain text
    // starts again at 1.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "1"}, {"41", "42"}, {" 41 \r\n", "42"}, {"2147483646", "2147483647"},
        {"2147483647", "1"}, {"-3", "1"}, {"text", "1"},
    };
    for (const auto& [stored, next] : cases) {
        // An empty first value stands for no file at all, not for a file without content.
        if (stored.empty())
            (void)platform::deleteFile(file("update-report-sequence"));
        else
            write("update-report-sequence", stored);
        ur::nextReport(*sender, goodEvent(), now);
        EXPECT_EQ(read("update-report-sequence"), next) << "after \"" << stored << "\"";
    }
    // A report outside the contract uses its number up all the same.
    write("update-report-sequence", "9");
    auto broken = goodEvent();
    // A failure without an error code breaks the contract, so no JSON can be built and the log
    // names the stage and the outcome instead.
    broken.outcome = "failed";
    ur::nextReport(*sender, broken, now);
    EXPECT_EQ(read("update-report-sequence"), "10");
    EXPECT_EQ(logged().back(), "report: not built, a value outside the contract (feedVerified failed)");
}

TEST_F(UpdateReportSender, TheQueueKeepsTheFiftyHighestOfTheLastFortnight) {
    std::string queue = "junk line\n";
    // Sixty entries, each a hundred seconds old, so their age is no reason to drop them.
    for (int i = 1; i <= 60; ++i) queue += std::to_string(i) + " " + std::to_string(now - 100) + " {\"n\":" + std::to_string(i) + "}\n";
    // The highest number of all, but fifteen days old: the sequence does not save an entry that is
    // past its age.
    queue += "99 " + std::to_string(now - 15 * 86400) + " {\"old\":1}\n";
    write("update-reports", queue);
    // Makes the new report number 61. Without this file it would be number 1, the lowest in a full
    // queue, and be pruned at once.
    write("update-report-sequence", "60");
    ur::nextReport(*sender, goodEvent(), now);
    const auto entries = ur::parseQueue(read("update-reports"));
    ASSERT_EQ(entries.size(), 50u);
    // With the new report there are 61 entries young enough. The fifty highest run from 12 to 61.
    EXPECT_EQ(entries.front().sequence, 12);
    EXPECT_EQ(entries.back().sequence, 61);
    EXPECT_EQ(entries.back().sentAt, now);
    // The good event came with sequence 7; the sender puts the number from its file in its place
    // before the JSON is built.
    EXPECT_NE(entries.back().json.find("\"sequence\":61"), std::string::npos);
    EXPECT_NE(entries.back().json.find("\"installationId\":\"" + installation + "\""), std::string::npos);
    // Writing the queue back keeps only what could be parsed, so the unreadable line is gone from
    // the file too.
    EXPECT_EQ(read("update-reports").find("junk"), std::string::npos);
}

TEST_F(UpdateReportSender, ALineWithANumberPast64BitsIsDroppedAtTheNextWrite) {
    // Both lines are young enough, so the size of the first number is the one difference that can
    // decide which of them stays.
    write("update-reports", "9999999999999999999 " + std::to_string(now - 100) + " {\"past64bits\":1}\n" +
                                "5 " + std::to_string(now - 100) + " {\"kept\":1}\n");
    write("update-report-sequence", "5");
    ur::nextReport(*sender, goodEvent(), now);
    const std::string queue = read("update-reports");
    EXPECT_EQ(queue.find("past64bits"), std::string::npos) << queue;
    EXPECT_NE(queue.find("kept"), std::string::npos) << queue;
    // The kept entry with sequence 5 and the new report with sequence 6.
    EXPECT_EQ(ur::parseQueue(queue).size(), 2u);
}

TEST_F(UpdateReportSender, TheStoresAnswersDecideWhatStays) {
    // Gives four reports numbered 1 to 4, as no sequence file exists yet.
    for (int i = 0; i < 4; ++i) ur::nextReport(*sender, goodEvent(), now);
    // The answers go out in this order, one for each post: 1 is accepted, 2 is refused for good, 3
    // meets a server error.
    store->queue("/api/v1/nexory/update-report",
                 R"([{"status": 202, "json": {}}, {"status": 400, "json": {"code": "BODY_INVALID"}},)"
                 R"( {"status": 500, "json": {"code": "LATER"}}])");
    sendAndWait();
    auto left = ur::parseQueue(read("update-reports"));
    ASSERT_EQ(left.size(), 2u) << "delivered and refused left the queue; the kept one and those after it stay";
    EXPECT_EQ(left[0].sequence, 3);
    // The error for report 3 ends the pass, so report 4 is not posted and stays behind it in the
    // queue.
    EXPECT_EQ(reportPosts().size(), 3u);
    auto log = logged();
    EXPECT_NE(std::find(log.begin(), log.end(), "report: refused 400 BODY_INVALID"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "report: kept, 500 LATER"), log.end());

    // 404: kept, and no further pass in this run.
    store->queue("/api/v1/nexory/update-report", R"([{"status": 404, "json": {}}])");
    sendAndWait();
    EXPECT_EQ(ur::parseQueue(read("update-reports")).size(), 2u);
    sendAndWait();
    // Three posts from the first pass and one that met the 404. The pass after it adds none,
    // although two reports are still waiting.
    EXPECT_EQ(reportPosts().size(), 4u) << "the endpoint is missing: nothing more is posted";
    log = logged();
    EXPECT_NE(std::find(log.begin(), log.end(), "report: kept, 404"), log.end());
}

TEST_F(UpdateReportSender, APassSendsTenAndNoAnswerKeepsThem) {
    for (int i = 0; i < 12; ++i) ur::nextReport(*sender, goodEvent(), now);
    sendAndWait();
    // Twelve are waiting and ten go out in one pass. The store has no answers queued here and
    // accepts them, so the two highest remain.
    EXPECT_EQ(reportPosts().size(), 10u);
    EXPECT_EQ(ur::parseQueue(read("update-reports")).size(), 2u);
    // The comma after the 1 matters: without it sequences 10, 11 and 12 would match as well.
    EXPECT_NE(reportPosts().front().find("\"sequence\":1,"), std::string::npos) << "in ascending sequence order";

    store.reset();  // the store gone: no answer
    sendAndWait();
    EXPECT_EQ(ur::parseQueue(read("update-reports")).size(), 2u);
    const auto log = logged();
    ASSERT_FALSE(log.empty());
    // The cause between the brackets can vary, so only the beginning and the end of the line are
    // checked.
    EXPECT_TRUE(log.back().starts_with("report: no answer (")) << log.back();
    EXPECT_TRUE(log.back().ends_with("), kept")) << log.back();
}

TEST_F(UpdateReportSender, TheSwitchErasesTheQueue) {
    ur::nextReport(*sender, goodEvent(), now);
    ASSERT_EQ(ur::parseQueue(read("update-reports")).size(), 1u);
    // Switching off erases the waiting reports and leaves a marker file. The setting is the
    // presence of that file, so without it reports are on.
    torva::nexory::setUpdateReports(*sender, false);
    EXPECT_EQ(read("update-reports"), "(none)");
    EXPECT_TRUE(platform::fileExists(file("no-update-reports")));
    EXPECT_EQ(logged().back(), "report: switched off in the preferences, the queue erased");
    EXPECT_FALSE(ur::enabled(*sender));
    ur::nextReport(*sender, goodEvent(), now);
    // The read gives "(none)", so the queue file is not even created again, and no report made
    // while the switch was off can surface later.
    EXPECT_EQ(read("update-reports"), "(none)") << "nothing is built while off";

    torva::nexory::setUpdateReports(*sender, true);
    EXPECT_FALSE(platform::fileExists(file("no-update-reports")));
    EXPECT_TRUE(ur::enabled(*sender));
    EXPECT_EQ(read("update-reports"), "(none)") << "switching on does not bring the queue back";

    ::setenv("HARBELLE_NEXORY_NO_REPORT", "1", 1);
    // The environment variable turns reports off even though the marker file is gone and the user
    // has switched them on.
    EXPECT_FALSE(ur::enabled(*sender));
    ::unsetenv("HARBELLE_NEXORY_NO_REPORT");
    // The folder has no marker and the variable is cleared again, so what turns reports off here
    // is the origin, which is plain http.
    EXPECT_FALSE(ur::enabled(ur::Sender(folder, "http://store.nexory.localtest", {})));
}

// The order of the members counts, as they are initialised from top to bottom: the file's path is
// built from the folder. The folder is not created here; the first call has to do that itself.
class InstallationIdentity : public ts::MachineTest {
protected:
    ts::ScopedAccount alice{"alice"};
    std::string folder = torva::nexory::userDataFolder();
    std::string file = platform::joinPath(folder, "installation-id");
};

TEST_F(InstallationIdentity, ReadDrawnOrDrawnAgain) {
    // No file exists yet, so the identifier is drawn and stored. It is not flagged as unreadable,
    // because nothing was there to read.
    auto first = installationIdentity(folder);
    EXPECT_TRUE(isUuidV4(first.id));
    EXPECT_TRUE(first.drawn && first.written && !first.unreadable);
    // Compared exactly, so a line end written after the identifier would fail.
    EXPECT_EQ(*platform::readTextFile(file, 100), first.id) << "no line end";
    EXPECT_EQ(installationIdentity(folder).id, first.id);

    // A line end behind a valid identifier is tolerated: the stored one is kept and nothing new is
    // drawn.
    ASSERT_EQ(platform::writeFileReplacing(file, installation + "\r\n"), 0u);
    const auto kept = installationIdentity(folder);
    EXPECT_EQ(kept.id, installation);
    EXPECT_FALSE(kept.drawn);

    // Three ways to be unreadable: the known identifier in capitals, the same with version digit
    // 1, and 64 letters without any groups.
    for (const std::string& bad : {std::string("1B4E28BA-2FA1-4D2B-A83E-5F2F1C9E7A10"),
                                  std::string("1b4e28ba-2fa1-1d2b-a83e-5f2f1c9e7a10"), std::string(64, 'a')}) {
        // Clears away the file put aside in the round before; otherwise the check for exactly one
        // such file would fail from the second value on.
        if (const auto earlier = platform::listFolder(folder, "installation-id.unreadable-*"))
            for (const auto& entry : *earlier) ASSERT_EQ(platform::deleteFile(platform::joinPath(folder, entry.name)), 0u);
        ASSERT_EQ(platform::writeFileReplacing(file, bad), 0u);
        // The log grows from round to round. Its length now is used below to cut off the earlier
        // part, so a line from another round cannot satisfy the search.
        const std::string logBefore = ts::readHostFile(machine.host(torva::nexory::programLogFile()));
        const auto again = installationIdentity(folder);
        EXPECT_TRUE(again.unreadable && again.drawn && again.written) << bad;
        // For the value in capitals this also shows that it is not turned into lower case and
        // taken over.
        EXPECT_NE(again.id, installation);
        EXPECT_EQ(*platform::readTextFile(file, 100), again.id);
        // The old file is kept for a person to read, and said.
        const auto aside = platform::listFolder(folder, "installation-id.unreadable-*");
        // Has to stop the test when it fails, as the lines below use the first entry of the list.
        ASSERT_TRUE(aside && aside->size() == 1u) << bad;
        EXPECT_EQ(*platform::readTextFile(platform::joinPath(folder, (*aside)[0].name), 100), bad);
        const std::string logged = ts::readHostFile(machine.host(torva::nexory::programLogFile())).substr(logBefore.size());
        EXPECT_NE(logged.find("report: installation-id could not be read, kept as " + (*aside)[0].name), std::string::npos)
            << logged;
    }
}

// No file exists at the start, so the eight threads compete to draw the first identifier and must
// all come back with the one that won.
TEST_F(InstallationIdentity, WritersAtOnceDrawOneIdentifier) {
    std::vector<std::string> ids(8);
    std::vector<std::thread> threads;
    // The vector has its full size before the threads begin, so the elements do not move and each
    // thread writes to its own. Capturing the loop's reference leads to the element itself, which
    // outlives the loop's round.
    for (auto& id : ids) threads.emplace_back([&] { id = installationIdentity(folder).id; });
    for (auto& t : threads) t.join();
    for (const auto& id : ids) EXPECT_EQ(id, ids.front());
}

TEST_F(InstallationIdentity, AFolderThatCannotBeMadeStillGivesAnIdentifier) {
    ASSERT_EQ(platform::createFolders(platform::parentPath(folder)), 0u);
    // An ordinary file takes the folder's name, so the folder cannot be created and no identifier
    // can be stored in it.
    ASSERT_EQ(platform::writeFileReplacing(folder, "a file where the folder goes"), 0u);
    const auto identity = installationIdentity(folder);
    EXPECT_TRUE(isUuidV4(identity.id));
    // The identifier is valid for this call, and the flag tells the caller that it was not stored.
    EXPECT_FALSE(identity.written);
}

}  // namespace
