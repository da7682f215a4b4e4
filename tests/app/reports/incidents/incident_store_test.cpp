// The incident store: "incidents.json" read and written with its caps and
// warnings, trimming, "installation-id", and the report switch.
#include <gtest/gtest.h>

#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "tests/app/reports/incident_test_support.h"

namespace {

using namespace incident_testing;

// A queue file with no entries and one open record, so a test that finds one open record knows the
// text was read and not replaced by an empty queue.
std::string openRecordFile() {
    return R"({"v":1,"pausedUntil":0,"entries":[],"open":[{"kind":"install","product":"sonwick","format":"vst3","cause":"download-failed","productVersion":"1.4.2"}]})";
}

// One element of "entries". The outer "at" is a number of seconds and the inner one is "x", which
// is no time, so a test that reads incident.at back as 10 shows that the outer number is used. The
// extra text lands inside the incident after its last member, so it must begin with a comma.
std::string entryJson(const std::string& id, const std::string& kind, std::int64_t at, const std::string& extra = "") {
    return R"({"at":)" + std::to_string(at) + R"(,"pending":true,"due":0,"sentAt":0,"incident":{"id":")" + id +
           R"(","at":"x","nexoryVersion":"1.0.64","os":"windows","osVersion":"10.0","arch":"x64","kind":")" + kind +
           R"(","product":"","format":"","cause":"startup-timeout","detail":"agent=1.0.64","attempts":1,"resolved":false)" +
           extra + "}}";
}

TEST_F(IncidentMachine, QueueFileSizesAndUnreadableTexts) {
    auto sender = makeSender();
    std::string exact = openRecordFile();
    // Spaces after the closing brace leave the JSON valid, so the text can be padded to exactly
    // 4194304 bytes, the largest size still read, without changing what it holds.
    exact += std::string(4194304 - exact.size(), ' ');
    write("incidents.json", exact);
    {
        // These tests call loadQueue with the sender's lock held; the block ends the hold before
        // the file is changed and the lock taken again.
        std::lock_guard hold(sender->lock());
        EXPECT_EQ(sender->loadQueue().open.size(), 1u);
    }
    // One more space makes 4194305 bytes. The record in it is as valid as before, so only the size
    // can be why nothing is loaded.
    write("incidents.json", exact + " ");
    {
        std::lock_guard hold(sender->lock());
        EXPECT_TRUE(sender->loadQueue().open.empty());
    }
    EXPECT_TRUE(log->has("incident: incidents.json too big, started again"));

    // The four warnings share one flag: a second sender (a new run) logs again.
    const struct {
        std::string text;
        // Each case loads no entries, the valid one included, so the warning is the only thing
        // that tells an empty queue from a refused text. The third text differs from the second by
        // one space after "v": and is refused: the reader wants the compact form.
        bool unreadable;
    } cases[] = {
        {"{}", true},
        {R"({"v":1,"pausedUntil":0,"entries":[],"open":[]})", false},
        {R"({"v": 1,"pausedUntil":0,"entries":[],"open":[]})", true},
        {R"({"v":"1","open":[]})", true},
        {"not json", true},
    };
    for (const auto& c : cases) {
        // A new log for each case; with a shared one, the warning of an earlier case would still
        // be found in the case that expects none.
        log = std::make_shared<LogLines>();
        auto run = makeSender();
        write("incidents.json", c.text);
        std::lock_guard hold(run->lock());
        EXPECT_TRUE(run->loadQueue().entries.empty());
        EXPECT_EQ(log->has("incident: incidents.json unreadable, started again"), c.unreadable) << c.text;
    }
}

TEST(IncidentQueueFile, EntriesAreCappedAndInvalidOnesSkipped) {
    std::string entries;
    const auto add = [&](const std::string& json) { entries += (entries.empty() ? "" : ",") + json; };
    add(entryJson("00000000-0000-4000-8000-00000000000a", "explode", 5));   // no such kind
    add(entryJson("", "install", 5));                                          // no id
    add(entryJson("00000000-0000-4000-8000-00000000000b", "agentContact", 5, R"(,"frames":[])"));
    std::string fraction = entryJson("00000000-0000-4000-8000-00000000000c", "agentContact", 5);
    // The 12 characters replaced are the member name with its quotes, the colon and the digit. An
    // attempts value of 1.5 makes the reader skip the entry instead of rounding it.
    fraction.replace(fraction.find("\"attempts\":1"), 12, "\"attempts\":1.5");
    add(fraction);
    add(entryJson("00000000-0000-4000-8000-00000000000d", "agentContact", 7));  // a good one
    // Adding i to 100000000000 always gives twelve digits, the length of the last group of a UUID,
    // so all 600 identifiers are well formed and differ. Their times run from 10 to 609.
    for (int i = 0; i < 600; ++i) add(entryJson("00000000-0000-4000-8000-" + std::to_string(100000000000 + i), "install", 10 + i));
    const auto loaded = parseQueue(R"({"v":1,"pausedUntil":0,"entries":[)" + entries + R"(],"open":[]})");
    // 601 entries are valid and the first 500 in file order are kept. Skipped entries take no
    // place under the cap: the good one comes first, then i = 0 to 498, so the last time is 508.
    // If the four invalid ones counted, it would be 504.
    ASSERT_EQ(loaded.queue.entries.size(), 500u);
    EXPECT_EQ(loaded.queue.entries[0].incident.id, "00000000-0000-4000-8000-00000000000d");
    EXPECT_EQ(loaded.queue.entries[1].incident.at, 10);
    EXPECT_EQ(loaded.queue.entries.back().incident.at, 10 + 498);
}

TEST(IncidentQueueFile, WrittenCompactlyAndReadBack) {
    Queue queue;
    queue.pausedUntil = 0;
    Incident crash;
    crash.id = "00000000-0000-4000-8000-000000000001";
    crash.at = march20noon;
    crash.kind = "pluginCrash";
    crash.cause = "0xc0000005";
    crash.host = "Host.exe";
    crash.frames = {"Sonwick  #0 +0x10"};
    // After the incident come pending, due and sentAt, in the order the text below shows.
    queue.entries.push_back({crash, true, 0, 0});
    // The two open records cover the optional members: this one has a start time and no version,
    // the next a version and a zero start time. The writer leaves out whichever is empty or zero.
    queue.open.push_back({"agentContact", "", "", "startup-timeout", "", 1000});
    queue.open.push_back({"install", "sonwick", "vst3", "download-failed", "1.4.2", 0});
    const std::string text = queueText(queue);
    // The comparison is exact because the reader is strict about form: a writer that put a space
    // after "v": would produce a file that its own reader refuses.
    EXPECT_EQ(text,
              R"({"v":1,"pausedUntil":0,"entries":[{"at":1774008000,"pending":true,"due":0,"sentAt":0,"incident":)"
              R"({"id":"00000000-0000-4000-8000-000000000001","at":"2026-03-20T12:00:00Z","nexoryVersion":"","os":"",)"
              R"("osVersion":"","arch":"","kind":"pluginCrash","product":"","format":"","cause":"0xc0000005","detail":"",)"
              R"("attempts":1,"resolved":false,"host":"Host.exe","frames":["Sonwick  #0 +0x10"]}}],"open":[)"
              R"({"kind":"agentContact","product":"","format":"","cause":"startup-timeout","startedAt":1000},)"
              R"({"kind":"install","product":"sonwick","format":"vst3","cause":"download-failed","productVersion":"1.4.2"}]})");
    const auto back = parseQueue(text);
    EXPECT_EQ(back.read, QueueRead::ok);
    ASSERT_EQ(back.queue.entries.size(), 1u);
    EXPECT_EQ(back.queue.entries[0].incident.frames, crash.frames);
    ASSERT_EQ(back.queue.open.size(), 2u);
    EXPECT_EQ(back.queue.open[0].startedAt, 1000);
    // Writing what was read gives the same bytes, so members left out of the text come back as the
    // empty or zero values they stood for.
    EXPECT_EQ(queueText(back.queue), text);
}

TEST(IncidentQueueFile, TrimmingDropsDeliveredEntriesAfterADay) {
    const std::int64_t now = march20noon;
    Queue queue;
    // Adds an entry that is no longer pending, with the incident's own time equal to its send
    // time, so both have the same age.
    const auto delivered = [&](std::int64_t sentAt) {
        Incident i;
        i.kind = "install";
        i.at = sentAt;
        queue.entries.push_back({i, false, 0, sentAt});
    };
    // The limit is 86400 seconds and lies outside: an entry sent 86399 seconds ago stays, one sent
    // 86400 seconds ago goes.
    delivered(now - 86399);
    delivered(now - 86400);
    // A send time ahead of the clock is accepted up to 3600 seconds and dropped from 3601 on.
    // Without that limit, an entry stamped by a clock that ran far ahead would stay until the real
    // time had caught up and a day more had passed.
    delivered(now + 3601);
    delivered(now + 3600);
    trimEntries(queue, now);
    ASSERT_EQ(queue.entries.size(), 2u);
    // The entries that stay keep their order.
    EXPECT_EQ(queue.entries[0].sentAt, now - 86399);
    EXPECT_EQ(queue.entries[1].sentAt, now + 3600);
}

// Stored times at the ends of 64 bits are compared, never subtracted.
TEST(IncidentQueueFile, TrimmingTakesAnyStoredTime) {
    const std::int64_t now = march20noon;
    Queue queue;
    // Taking the smallest value from now would overflow a signed 64-bit integer, which is
    // undefined in C++. Both extremes must be dropped, and the entry sent now shows that the trim
    // does not simply empty the queue.
    for (const std::int64_t sentAt : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), now}) {
        Incident i;
        i.kind = "install";
        // The incident itself is always recent here, so only the send time can decide.
        i.at = now;
        queue.entries.push_back({i, false, 0, sentAt});
    }
    trimEntries(queue, now);
    ASSERT_EQ(queue.entries.size(), 1u);
    EXPECT_EQ(queue.entries[0].sentAt, now);
}

TEST_F(IncidentMachine, InstallationIdentifier) {
    auto sender = makeSender();
    const std::string valid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // The line end is not part of the identifier: it is left off the returned value but stays in
    // the file.
    write("installation-id", valid + "\r\n");
    EXPECT_EQ(sender->installationId(), valid);
    EXPECT_EQ(read("installation-id"), valid + "\r\n");  // used unchanged
    // Three ways to be refused: capital letters, a version digit 1 where a 4 is needed, and 64
    // letters with no UUID form. Each file is moved aside and a new identifier written in its
    // place.
    for (const std::string bad : {std::string("0F8FAD5B-D9CB-469F-A165-70867728950E"),
                                  std::string("0f8fad5b-d9cb-169f-a165-70867728950e"), std::string(64, 'a')}) {
        write("installation-id", bad);
        const std::string made = sender->installationId();
        EXPECT_TRUE(lowerUuid4(made)) << bad;
        EXPECT_EQ(read("installation-id"), made);
    }
    // A folder in the file's place is kept aside as any file that holds no
    // identifier; while a program holds a file in it, it cannot move and is
    // never written over: no identifier.
    std::filesystem::remove(host("installation-id"));
    // Writing a file below the name turns "installation-id" itself into a folder.
    write("installation-id\\x", "");
    {
        // The handle shares reading only, and Windows does not rename a folder while a file in it
        // is open this way. The handle closes with the block, so the next call can move the
        // folder.
        auto held = platform::openFile(path("installation-id\\x"), platform::accessRead, platform::shareRead,
                                       platform::Disposition::openExisting);
        ASSERT_TRUE(held);
        // An identifier that cannot be stored is not handed out; the next call would give a
        // different one.
        EXPECT_EQ(sender->installationId(), "");
        EXPECT_TRUE(log->has("incident: installation-id not written"));
        EXPECT_TRUE(std::filesystem::exists(host("installation-id") / "x"));
    }
    EXPECT_TRUE(lowerUuid4(sender->installationId()));
    // The count also shows that each file moved aside gets a name of its own, since four in quick
    // succession all survive, and that the failed try above left nothing behind.
    const auto aside = platform::listFolder(platform::parentPath(path("installation-id")), "installation-id.unreadable-*");
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->size(), 4u) << "the three garbled files and the folder";
}

TEST_F(IncidentMachine, TheReportSwitch) {
    EXPECT_FALSE(makeSender("http://store.nexory.localtest")->enabled());
    auto sender = makeSender();
    EXPECT_TRUE(sender->enabled());
    sender->startTrail(march20noon);
    sender->recordIncident(failure(), march20noon, 0);
    ASSERT_TRUE(exists("incidents.json"));

    // The environment switch stops everything but erases nothing.
    setenv("HARBELLE_NEXORY_NO_REPORT", "1", 1);
    EXPECT_FALSE(sender->enabled());
    // While the switch is set this call adds nothing, so the queue still holds the one incident
    // recorded before.
    sender->recordIncident(failure("update"), march20noon, 0);
    unsetenv("HARBELLE_NEXORY_NO_REPORT");
    EXPECT_EQ(stored().entries.size(), 1u);
    // The value matters and not just the presence of the variable: "0" leaves reports on.
    setenv("HARBELLE_NEXORY_NO_REPORT", "0", 1);
    EXPECT_TRUE(sender->enabled());
    unsetenv("HARBELLE_NEXORY_NO_REPORT");

    // The user's marker erases the queue and the trail.
    sender->timerCallback();  // writes the trail file, and delivers
    // The worker must have ended before the marker appears, or it could still be writing files
    // while the test checks that they are gone. The trail file must exist first, or its absence
    // later would prove nothing.
    ASSERT_TRUE(sender->waitForWorker(5000));
    ASSERT_TRUE(exists("incident-trail"));
    // An empty file is enough: the marker counts by its presence. The erasing happens in the next
    // call to recordIncident, which does not queue its own incident either.
    write("no-update-reports", "");
    sender->recordIncident(failure("update"), march20noon, 0);
    EXPECT_FALSE(exists("incidents.json"));
    EXPECT_FALSE(exists("incident-trail"));
    EXPECT_TRUE(log->has("incident: switched off in the preferences, the queue erased"));
    EXPECT_EQ(sender->launchAt(), 0);
}

}  // namespace
