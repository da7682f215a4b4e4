// The crash watch: its history file, which events of a look are new, the
// inventory lookup, and whole looks over the stand-in's event log: a plug-in
// crash in a DAW becomes one incident that reaches the store double.
#include "app/reports/crashes/crash_watch.h"

#include <gtest/gtest.h>

#include "app/diagnostic/readers/crash_reports.h"
#include "app/reports/incidents/incident.h"
#include "common/base/utc_time.h"
#include "tests/app/reports/incident_test_support.h"
#include "platform/eventlog/event_log_standin.h"
#include "support/store_double.h"
#include "support/test_pki.h"

namespace {

using namespace incident_testing;

// The selection goes by key and time alone, so the crash fields stay void.
CrashEvent event(const std::string& key, std::int64_t time) { return {key, time, juce::var()}; }

TEST(CrashHistory, ReadAndWritten) {
    CrashesSeen seen;
    seen.mark = 1000;
    seen.since = 900;
    // The second key holds a quotation mark, so the round trip also proves that keys are escaped
    // when written and restored when read.
    seen.keys = {"a|b|c|d", "quote \" here"};
    const std::string text = writeCrashesSeen(seen);
    EXPECT_NE(text.find("\r\n"), std::string::npos);
    const CrashesSeen back = readCrashesSeen(text);
    EXPECT_EQ(back.mark, 1000);
    EXPECT_EQ(back.since, 900);
    EXPECT_EQ(back.keys, seen.keys);

    // None of these is a history: no text, an array, a zero mark, a mark given as text, and a text
    // of more than 65536 characters although its mark of 5 would be valid.
    for (const std::string bad : {std::string(""), std::string("[1]"), std::string(R"({"mark":0})"),
                                  std::string(R"({"mark":"12"})"), R"({"mark":5,"x":")" + std::string(65536, 'a') + "\"}"}) {
        const CrashesSeen empty = readCrashesSeen(bad);
        // A mark of -1 means that there is no history. Zero cannot serve for that, as it is itself
        // refused above.
        EXPECT_EQ(empty.mark, -1) << bad.substr(0, 20);
        EXPECT_TRUE(empty.keys.empty());
    }
    std::string many = R"({"mark":12.7,"keys":[)";
    for (int i = 0; i < 250; ++i) many += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\"";
    const CrashesSeen capped = readCrashesSeen(many + "]}");
    // A fractional mark is cut to whole seconds, not rounded: 12.7 gives 12.
    EXPECT_EQ(capped.mark, 12);
    // Reading keeps the first 200 of the 250 keys, k0 to k199. The selection below trims from the
    // other end and drops the oldest.
    ASSERT_EQ(capped.keys.size(), 200u);
    EXPECT_EQ(capped.keys.back(), "k199");
}

TEST(CrashSelection, NewEventsOnly) {
    const std::int64_t now = 100000;
    CrashesSeen none;
    // Without a history the first look reports nothing, not even an event of this very second. It
    // only sets both times to now, so crashes from before the watch began are never sent.
    EXPECT_TRUE(selectNewCrashes(none, {event("a", now)}, now).empty());
    EXPECT_EQ(none.mark, now);
    EXPECT_EQ(none.since, now);

    CrashesSeen seen;
    seen.since = now - 1000;
    seen.mark = now - 500;
    seen.keys = {"old"};
    // With now at 100000, since is 99000 and the mark 99500. The event at 98999 is older than the
    // history, 99439 lies 61 seconds before the mark, 100061 is too far ahead, and "old" is
    // already known. Only "b" and one of the two equal "a" events are left.
    std::vector<CrashEvent> events{event("before-since", now - 1001), event("below-mark", now - 561),
                                   event("future", now + 61), event("old", now - 100), event("b", now - 50),
                                   event("a", now - 200), event("a", now - 200)};
    const auto fresh = selectNewCrashes(seen, events, now);
    ASSERT_EQ(fresh.size(), 2u);
    // The result is in order of time, not of arrival: "a" at 99800 comes before "b" at 99950. The
    // mark then takes the time of the last one taken.
    EXPECT_EQ(fresh[0].key, "a");
    EXPECT_EQ(fresh[1].key, "b");
    EXPECT_EQ(seen.mark, now - 50);
    EXPECT_EQ(seen.keys, (std::vector<std::string>{"old", "a", "b"}));

    // Nothing new: the mark follows the look.
    EXPECT_TRUE(selectNewCrashes(seen, {}, now + 1000).empty());
    // The mark stays 120 seconds behind the look, here at 100880, so an event dated shortly before
    // the look but logged late is not passed over.
    EXPECT_EQ(seen.mark, now + 1000 - 120);

    // At most 20 a look, at most 200 keys kept.
    CrashesSeen full;
    full.since = 1;
    full.mark = now;
    for (int i = 0; i < 195; ++i) full.keys.push_back("k" + std::to_string(i));
    std::vector<CrashEvent> many;
    for (int i = 0; i < 25; ++i) many.push_back(event("n" + std::to_string(i), now + i));
    // The 20 oldest of the 25 are taken and the mark stops at the last of them, now + 19. Moving
    // it on to the time of the look could lose the remaining five.
    const auto twenty = selectNewCrashes(full, many, now + 30);
    EXPECT_EQ(twenty.size(), 20u);
    EXPECT_EQ(full.mark, now + 19);
    EXPECT_EQ(full.keys.size(), 200u);
    // 195 old keys and 20 new ones make 215, so the 15 oldest, k0 to k14, are dropped.
    EXPECT_EQ(full.keys.front(), "k15");
}

TEST(CrashInventory, FileNamesAndFormats) {
    std::vector<torva::nexory::ui::InstalledCopy> copies(4);
    // The format is in capitals here and must come out of the inventory in lower case.
    copies[0] = {"sonwick", "b1", "1.4.2", "VST3", "C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3"};
    copies[1] = {"sonwick", "b1", "1.4.2", "clap", "C:\\Program Files\\Common Files\\CLAP\\Sonwick.clap"};
    // A copy without a product can't be tied to anything in a report, so it is left out and three
    // of the four remain.
    copies[2] = {"", "b2", "2.0.0", "vst3", "C:\\x\\Stray.vst3"};
    copies[3] = {"calvenor", "b3", "3.0.0", "aax", "C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins\\Calvenor.aaxplugin"};
    const Inventory inventory = knownPlugins(copies);
    ASSERT_EQ(inventory.size(), 3u);
    EXPECT_EQ(inventory[0].first, "Sonwick");
    EXPECT_EQ(inventory[0].second.format, "vst3");
    // The lookup ignores case. Both Sonwick copies agree on product and version but not on format,
    // so the format is left empty instead of being picked from one of them.
    const Known both = lookupKnown(inventory, "SONWICK");
    EXPECT_EQ(both.product, "sonwick");
    EXPECT_EQ(both.version, "1.4.2");
    EXPECT_EQ(both.format, "");
    EXPECT_EQ(lookupKnown(inventory, "Calvenor").format, "aax");
    EXPECT_EQ(lookupKnown(inventory, "Stray").product, "");
}

// Builds an event whose time and offset the caller chooses, so a test can write the same crash
// twice or many different ones.
std::string crashXml(const std::string& app, const std::string& module, const std::string& offset, std::time_t at) {
    std::string time = isoUtcTime(at);
    // Puts the seven-digit fraction before the closing Z, as in 10:20:30.1234567Z. The incident's
    // time is still expected in whole seconds.
    time.insert(time.size() - 1, ".1234567");
    return "<Event xmlns='http://schemas.microsoft.com/win/2004/08/events/event'><System>"
           "<Provider Name='Application Error'/><EventID Qualifiers='0'>1000</EventID>"
           "<TimeCreated SystemTime='" + time + "'/><Channel>Application</Channel></System><EventData>"
           "<Data Name='AppName'>" + app + "</Data><Data Name='AppVersion'>12.0.5.0</Data>"
           "<Data Name='AppTimeStamp'>65f00000</Data><Data Name='ModuleName'>" + module + "</Data>"
           "<Data Name='ModuleVersion'>1.4.2.17</Data><Data Name='ModuleTimeStamp'>65f1c2a0</Data>"
           "<Data Name='ExceptionCode'>c0000005</Data><Data Name='FaultingOffset'>" + offset + "</Data>"
           "<Data Name='ProcessId'>0x1f2c</Data><Data Name='ProcessCreationTime'>0x1da6e</Data>"
           "<Data Name='AppPath'>C:\\Program Files\\Ableton\\Live 12 Suite\\Program\\" + app + "</Data>"
           "<Data Name='ModulePath'>C:\\Program Files\\Common Files\\VST3\\" + module + "\\Contents\\x86_64-win\\" +
           module + "</Data></EventData></Event>";
}

// The watch over the real event log and a Sender posting to the store double.
class CrashWatchLooks : public IncidentMachine {
protected:
    void SetUp() override {
        IncidentMachine::SetUp();
        testing_support::trustTestRoots();
        SenderSetup setup;
        setup.folder = dataFolder;
        setup.serverBase = store.origin();
        setup.nexoryVersion = "1.0.64";
        setup.osVersion = "10.0.22631";
        setup.arch = "x64";
        // The capture copies the fixture's log pointer, so the callback does not need the fixture
        // itself to reach the log.
        setup.log = [log = log](const std::string& line) { log->add(line); };
        sender = std::make_unique<Sender>(std::move(setup));
        CrashWatchHost host;
        // The watch asks for the sender at each use and holds no pointer of its own, so after a
        // reset it gets null and not a stale address.
        host.sender = [this] { return sender.get(); };
        // The only installed plug-in. Product and format of the incidents below come from this
        // entry, as the event carries neither.
        host.installed = [] {
            torva::nexory::ui::InstalledCopy copy{"sonwick", "b1", "1.4.2", "vst3",
                                                 "C:\\Program Files\\Common Files\\VST3\\Sonwick.vst3"};
            return std::vector<torva::nexory::ui::InstalledCopy>{copy};
        };
        host.log = [log = log](const std::string& line) { log->add(line); };
        host.historyFile = path("crashes-seen");
        host.armMs = 50;
        watch = std::make_unique<CrashWatch>(std::move(host));
        sender->startTrail(utcNow());
    }
    void TearDown() override {
        watch.reset();  // the look is joined before the sender goes
        sender.reset();
    }
    // Adds up the incidents inside the posts, not the posts themselves, so the count is right
    // however they are batched, and a second delivery of the same incident would show.
    int incidentsPosted() {
        int n = 0;
        for (const auto& request : store.requests())
            if (request.path == "/api/v2/nexory/incidents")
                n += juce::JSON::parse(juce::String::fromUTF8(request.body.c_str()))["incidents"].size();
        return n;
    }
    // Counts what the stored queue holds. Delivered entries stay in it, so this is the number of
    // crashes recorded, not of those still waiting.
    int crashEntries() {
        const Queue queue = stored();
        return static_cast<int>(std::count_if(queue.entries.begin(), queue.entries.end(),
                                              [](const QueueEntry& e) { return e.incident.kind == "pluginCrash"; }));
    }

    // Declared before the sender and the watch, so the server they post to is destroyed after both
    // of them.
    testing_support::StoreDouble store;
    std::unique_ptr<Sender> sender;
    std::unique_ptr<CrashWatch> watch;
};

TEST_F(CrashWatchLooks, APluginCrashInADawIsRecordedOnceAndReachesTheStore) {
    watch->configure();
    // The history is written by configure itself, before any look, so a crash that follows already
    // counts as new.
    ASSERT_TRUE(exists("crashes-seen"));
    // The first look starts the watch and subscribes.
    ASSERT_TRUE(pumpUntil([&] { return watch->subscribed() && !watch->lookRunning(); }, 5000));
    const std::time_t at = std::time(nullptr);
    ASSERT_TRUE(platform::evt::writeEvent("Application", crashXml("Ableton Live 12 Suite.exe", "Sonwick.vst3", "0x12ab0", at)));
    const auto start = juce::Time::getMillisecondCounter();
    ASSERT_TRUE(pumpUntil([&] { return crashEntries() == 1; }, 5000)) << log->all();
    EXPECT_LT(juce::Time::getMillisecondCounter() - start, 4000u);  // the notice waits 1500 ms, the look is quick
    const Incident incident = stored().entries[0].incident;
    EXPECT_EQ(incident.product, "sonwick");
    EXPECT_EQ(incident.format, "vst3");
    // A four-part version reads as an IPv4 address to the scrub.
    EXPECT_EQ(incident.host, "Ableton Live 12 Suite.exe [ip]");
    // The incident bears the time of the crash, not of the look that found it.
    EXPECT_EQ(incident.at, at);
    EXPECT_EQ(incident.detail.substr(0, 60), "plugin Sonwick; module Sonwick.vst3; offset 0x12ab0; pe=0x65");
    ASSERT_TRUE(pumpUntil([&] { return log->has("incident: 1 sent (200)"); }, 5000)) << log->all();
    EXPECT_EQ(incidentsPosted(), 1);

    // The same event again is no new crash.
    ASSERT_TRUE(platform::evt::writeEvent("Application", crashXml("Ableton Live 12 Suite.exe", "Sonwick.vst3", "0x12ab0", at)));
    // This can already be true before the second event is noticed, so it proves nothing alone. The
    // wait below, whose condition is never met, runs the message loop for 2.5 seconds, longer than
    // the notice's delay, to give a wrong second record time to appear.
    ASSERT_TRUE(pumpUntil([&] { return readCrashesSeen(read("crashes-seen")).keys.size() == 1 && !watch->lookRunning(); }, 3000));
    juce::Thread::sleep(100);
    pumpUntil([] { return false; }, 2500);
    EXPECT_EQ(crashEntries(), 1);
    EXPECT_EQ(stored().entries[0].incident.attempts, 0);  // delivered, nothing merged into it
    EXPECT_EQ(incidentsPosted(), 1);
}

TEST_F(CrashWatchLooks, TwentyOfTwentyFiveCrashesALook) {
    const std::time_t at = std::time(nullptr);
    watch->configure();
    // 25 crashes of the previous run, after the history began.
    CrashesSeen seen;
    // The history that configure began starts now and would shut out crashes from 500 seconds ago.
    // It is replaced by one that starts 600 seconds back.
    seen.mark = seen.since = at - 600;
    write("crashes-seen", writeCrashesSeen(seen));
    for (int i = 0; i < 25; ++i)
        ASSERT_TRUE(platform::evt::writeEvent("Application", crashXml("Ableton Live 12 Suite.exe", "Sonwick.vst3",
                                                                      "0x" + std::to_string(1000 + i), at - 500 + i)));
    // A bound only: each crash is one write of the queue, slow on a loaded disk.
    ASSERT_TRUE(pumpUntil([&] { return crashEntries() == 20 && !watch->lookRunning(); }, 20000)) << log->all();
    seen = readCrashesSeen(read("crashes-seen"));
    // The first crash is at 500 seconds ago and the twentieth 19 seconds later. The other five lie
    // after this mark and stay new.
    EXPECT_EQ(seen.mark, at - 500 + 19);
    EXPECT_EQ(seen.keys.size(), 20u);
    // The other five come with the next look.
    watch->tick(true);
    // 25 and not 45: the keys kept from the first look stop its 20 crashes from being recorded
    // again.
    ASSERT_TRUE(pumpUntil([&] { return crashEntries() == 25; }, 20000)) << log->all();
}

TEST_F(CrashWatchLooks, ADeniedLogIsRetriedLater) {
    CrashWatchHost host;
    host.sender = [this] { return sender.get(); };
    host.historyFile = path("crashes-seen");
    host.log = [log = log](const std::string& line) { log->add(line); };
    std::int64_t clock = utcNow();
    // Both this and the test read one variable, so time moves only when the test moves it. It is
    // declared before the watch and so outlives it.
    host.clock = [&clock] { return clock; };
    host.read = [](std::string& error, std::int64_t) {
        error = "denied";
        return std::vector<CrashEvent>{};
    };
    CrashWatch denied(std::move(host));
    denied.configure();
    CrashesSeen seen;
    seen.mark = seen.since = clock - 60;
    write("crashes-seen", writeCrashesSeen(seen));
    denied.tick(true);
    ASSERT_TRUE(pumpUntil([&] { return !denied.lookRunning() && denied.lookRetryAt() != 0; }, 3000));
    // A failed read sets the next try 300 seconds after the look.
    EXPECT_EQ(denied.lookRetryAt(), clock + 300);
    clock += 299;
    denied.tick(true);  // too early: nothing
    EXPECT_FALSE(denied.lookRunning());
    // Now exactly 300 seconds have passed, the first moment at which a new look is allowed.
    clock += 1;
    denied.tick(false);
    ASSERT_TRUE(pumpUntil([&] { return !denied.lookRunning(); }, 3000));
    denied.stop();
    // The refusal is logged once and not again for the retry, so a log that stays closed does not
    // fill ours.
    EXPECT_EQ(log->count("incident: the Application log was not read (denied)"), 1);
    // The clock has moved on by 300, so this is the mark written at the start. Had a failed look
    // moved it, crashes from the unread time would be lost.
    EXPECT_EQ(readCrashesSeen(read("crashes-seen")).mark, clock - 300 - 60);  // unchanged
}

TEST_F(CrashWatchLooks, TheShutdownJoinsALookThatThenRecordsNothing) {
    CrashWatchHost host;
    host.sender = [this] { return sender.get(); };
    host.historyFile = path("crashes-seen");
    // Set on the look's thread and read on the test's, hence atomic. The reader below holds it by
    // reference, so the look must have ended before this goes out of scope.
    std::atomic<bool> reading{false};
    const std::time_t at = std::time(nullptr);
    host.read = [&](std::string&, std::int64_t) {
        reading = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the log is slow to read
        // A real, reportable crash, so an empty queue at the end can only come from the stop and
        // not from a look that found nothing.
        juce::var fields = *torva::nexory::diagnostic::eventItem(
            crashXml("Ableton Live 12 Suite.exe", "Sonwick.vst3", "0x10", at), true);
        return keyedCrashes({fields});
    };
    auto slow = std::make_unique<CrashWatch>(std::move(host));
    slow->configure();
    CrashesSeen seen;
    seen.mark = seen.since = at - 60;
    write("crashes-seen", writeCrashesSeen(seen));
    const std::string before = read("crashes-seen");
    slow->tick(true);
    while (!reading) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    slow->stop();  // raises the generation, then waits for the look
    EXPECT_FALSE(slow->lookRunning());
    EXPECT_EQ(crashEntries(), 0);
    // The history must stay as it was too. If the key were kept without an incident, the next run
    // would take the crash for a known one and never report it.
    EXPECT_EQ(read("crashes-seen"), before);
    // The watch goes first because its callback reaches for the sender. The fixture's TearDown
    // resets the sender again, which does nothing on an empty pointer.
    slow.reset();
    sender.reset();
}

TEST_F(CrashWatchLooks, SwitchingReportsOffForgetsTheHistory) {
    watch->configure();
    ASSERT_TRUE(watch->on());
    ASSERT_TRUE(exists("crashes-seen"));
    // The file's presence is the switch, its content does not matter, and it takes effect at the
    // next configure.
    write("no-update-reports", "");
    watch->configure();
    EXPECT_FALSE(watch->on());
    // With the history gone, switching reports on again begins a new one, so crashes from the time
    // in between are not sent afterwards.
    EXPECT_FALSE(exists("crashes-seen"));
    EXPECT_FALSE(watch->subscribed());
}

}  // namespace
