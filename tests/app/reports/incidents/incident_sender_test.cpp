// Delivering incidents: request bodies with their caps, each answer of the
// site, the back-off, the 404 hold and the 410 pause, and the worker.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "common/base/json_reader.h"
#include "platform/base/win_path.h"
#include "platform/files/files.h"
#include "tests/app/reports/incident_test_support.h"

namespace {

using namespace incident_testing;

// Most tests call postIncidents directly, which delivers on the calling thread with the time they
// choose; the worker and the timer come in only where they are the subject.
class Delivery : public IncidentMachine {
protected:
    void SetUp() override {
        IncidentMachine::SetUp();
        sender = makeSender();
        sender->startTrail(now);
    }
    // n distinct failures, the i-th at now + i.
    void recordMany(int n) {
        // Each cause is different, so the failures do not merge and the queue holds n entries.
        for (int i = 0; i < n; ++i) sender->recordIncident(failure("install", "sonwick", "cause-" + std::to_string(i)), now + i, 0);
    }
    static juce::var body(const std::string& text) { return json::parseStrict(text).value; }
    static int countIn(const std::string& text) { return body(text)["incidents"].size(); }
    // Counted in the stored file, so a delivery that was not written back would show.
    int pending() {
        const Queue queue = stored();
        return static_cast<int>(std::count_if(queue.entries.begin(), queue.entries.end(), [](const QueueEntry& e) { return e.pending; }));
    }
    std::unique_ptr<Sender> sender;
    std::int64_t now = march20noon;
};

TEST_F(Delivery, BodiesCarryAtMostFiftyOldestFirst) {
    recordMany(51);
    sender->postIncidents(now + 100, nullptr);
    // 51 incidents make a full body of 50 and a second one holding the single newest.
    ASSERT_EQ(site->requests(), 2u);
    const juce::var first = body(site->bodies[0]);
    EXPECT_EQ(first["v"].toString(), "1");
    EXPECT_TRUE(lowerUuid4(first["installationId"].toString().toStdString()));
    EXPECT_EQ(first["incidents"].size(), 50);
    EXPECT_EQ(first["incidents"][0]["cause"].toString(), "cause-0");
    EXPECT_EQ(body(site->bodies[1])["incidents"][0]["cause"].toString(), "cause-50");
    // The details contain spaces, so the second half decides: no space may follow a key's colon,
    // which means the JSON is written compactly.
    EXPECT_EQ(site->bodies[0].find(' ') == std::string::npos || site->bodies[0].find("\": ") == std::string::npos, true);
    EXPECT_EQ(pending(), 0);
    EXPECT_TRUE(log->has("incident: 50 sent (200)"));
    EXPECT_TRUE(log->has("incident: 1 sent (200)"));
}

TEST_F(Delivery, OneRunSendsAtMostFourRequests) {
    recordMany(250);
    sender->postIncidents(now + 300, nullptr);
    // 4 * 50 = 200 go out and 50 stay pending. Reaching the cap is no failure, so the next run may
    // follow a second later.
    EXPECT_EQ(site->requests(), 4u);
    EXPECT_EQ(pending(), 50);
    sender->postIncidents(now + 301, nullptr);
    EXPECT_EQ(site->requests(), 5u);
    EXPECT_EQ(countIn(site->bodies[4]), 50);
    EXPECT_EQ(pending(), 0);
}

TEST_F(Delivery, FailuresBackOff) {
    recordMany(1);
    // 201 is not taken as acceptance although it is a 2xx status; the incident is kept and the
    // first wait of 300 s begins.
    site->answer(201);
    sender->postIncidents(now, nullptr);
    EXPECT_EQ(sender->retryAt(), now + 300);
    EXPECT_TRUE(log->has("incident: kept, 201"));
    site->answer(503, R"({"code":"BUSY"})");
    // Sent although the wait is not over: postIncidents does not look at retryAt, which is the
    // task of startWorkerIfDue. That lets the test pile up failures at one fixed time.
    sender->postIncidents(now, nullptr);
    EXPECT_EQ(sender->retryAt(), now + 600);
    EXPECT_TRUE(log->has("incident: kept, 503 BUSY"));
    site->answer(0);
    sender->postIncidents(now, nullptr);
    EXPECT_EQ(sender->retryAt(), now + 1200);
    EXPECT_TRUE(log->has("incident: no answer (connect-failed), kept"));
    // The fourth wait would be 2400 s. The site asks for 30000, which wins and may even exceed the
    // cap of 21600.
    site->answer(500, "", 30000);
    sender->postIncidents(now, nullptr);
    EXPECT_EQ(sender->retryAt(), now + 30000);
    for (int i = 0; i < 6; ++i) {
        site->answer(500);
        sender->postIncidents(now, nullptr);
    }
    EXPECT_EQ(sender->failures(), 10);
    // Ten failures double 300 s nine times, to 153600, so the cap of 21600 applies.
    EXPECT_EQ(sender->retryAt(), now + 21600);
    EXPECT_EQ(pending(), 1);
    // No worker starts before the back-off is over; an accepted delivery clears it.
    sender->startWorkerIfDue(now + 21599);
    EXPECT_FALSE(sender->workerRunning());
    // The wait is over at exactly retryAt. No answer is scripted any more, so the site replies
    // 200.
    sender->startWorkerIfDue(now + 21600);
    ASSERT_TRUE(sender->waitForWorker(5000));
    EXPECT_EQ(sender->failures(), 0);
    EXPECT_EQ(sender->retryAt(), 0);
    EXPECT_EQ(pending(), 0);
}

TEST_F(Delivery, RefusalsDropAndTheHoldKeeps) {
    recordMany(2);
    // A 400 is final: the same body would be refused again, so its incidents are dropped and no
    // back-off starts.
    site->answer(400, R"({"code":"BODY_INVALID"})");
    sender->postIncidents(now + 10, nullptr);
    EXPECT_TRUE(log->has("incident: refused 400 BODY_INVALID, 2 dropped"));
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(sender->retryAt(), 0);

    sender->recordIncident(failure("update"), now + 20, 0);
    site->answer(404);
    sender->postIncidents(now + 20, nullptr);
    EXPECT_TRUE(sender->heldUntilNextLaunch());
    EXPECT_TRUE(log->has("incident: route absent (404), kept until the next launch"));
    // The hold stops sending, not recording: this incident joins the one that the 404 kept.
    sender->recordIncident(failure("uninstall"), now + 30, 0);
    EXPECT_EQ(pending(), 2);
    sender->startWorkerIfDue(now + 40);
    EXPECT_FALSE(sender->workerRunning());
    // Still only the 400 and the 404: the held Sender asked nothing more.
    EXPECT_EQ(site->requests(), 2u);
    // The next launch tries again.
    sender = makeSender();
    sender->startTrail(now + 50);
    // The hold is gone with the old Sender, while the two incidents come back from the file and
    // are delivered.
    sender->postIncidents(now + 50, nullptr);
    EXPECT_EQ(pending(), 0);
}

TEST_F(Delivery, TheSiteSwitchesIncidentsOffForADay) {
    recordMany(3);
    sender->timerCallback();  // writes the trail
    // A worker the timer may have started has to finish first, or it could take the 410 meant for
    // the delivery below.
    ASSERT_TRUE(sender->waitForWorker(5000));
    site->answer(410);
    sender->recordIncident(failure("update"), now + 60, 0);
    sender->postIncidents(now + 60, nullptr);
    EXPECT_TRUE(log->has("incident: the site switched the incidents off (410), the queue erased, nothing collected for a day"));
    Queue queue = stored();
    EXPECT_TRUE(queue.entries.empty() && queue.open.empty());
    // The pause is stored with the queue, which is how the next Sender knows of it.
    EXPECT_EQ(queue.pausedUntil, now + 60 + 86400);
    EXPECT_FALSE(exists("incident-trail"));
    sender->recordIncident(failure("uninstall"), now + 70, 0);
    EXPECT_TRUE(stored().entries.empty());

    // Across a restart too, until the day is over.
    sender = makeSender();
    sender->startTrail(now + 120);
    sender->noteTrail("catalog", now + 130);
    sender->recordIncident(failure("uninstall"), now + 130, 0);
    EXPECT_TRUE(stored().entries.empty());
    // Gestures are not collected during the pause either, not even the launch.
    EXPECT_TRUE(sender->currentTrail().empty());
    // The pause ends at exactly pausedUntil, so from this second on incidents are stored again.
    sender->startTrail(now + 60 + 86400);
    sender->recordIncident(failure("uninstall"), now + 60 + 86400, 0);
    EXPECT_EQ(stored().entries.size(), 1u);
}

// The trail is written on the message thread two seconds after each
// gesture: a busy disk must not hold the window up, while the queue (the
// incidents themselves) still waits for the disk.
TEST_F(Delivery, TheTrailIsWrittenWithoutWaitingForTheDiskTheQueueWithIt) {
    sender->noteTrail("catalog", now + 5);
    // Taken before any incident is recorded, because a write of the queue does raise this count.
    const int before = platform::diskSyncsMade();
    sender->timerCallback();
    EXPECT_EQ(read("incident-trail"), std::to_string(now) + ":launch," + std::to_string(now + 5) + ":catalog");
    EXPECT_EQ(platform::diskSyncsMade(), before) << "the trail's write waited for the disk";
    sender->recordIncident(failure("install"), now + 6, 0);
    EXPECT_EQ(stored().entries.size(), 1u);
    EXPECT_GT(platform::diskSyncsMade(), before) << "the queue's write no longer waits for the disk";
}

TEST_F(Delivery, OccurrencesDuringARequestStayPending) {
    recordMany(1);
    const std::string firstId = stored().entries[0].incident.id;
    // The fixture's Sender goes first, so that only one at a time works on the queue file.
    sender.reset();
    // A site during whose answer the same failure happens twice more.
    SenderSetup setup;
    setup.folder = dataFolder;
    setup.serverBase = "https://store.nexory.localtest";
    setup.nexoryVersion = "1.0.64";
    // The callback is built before the Sender exists, so it reaches it through this pointer, which
    // is set before the first request.
    Sender* self = nullptr;
    setup.post = [&](const supporthttp::Request&, const std::atomic<bool>*) {
        // Recording from inside the request works only if the Sender holds no lock on its queue
        // while it waits for the site.
        self->recordIncident(failure("install", "sonwick", "cause-0"), now + 5, 0);
        self->recordIncident(failure("install", "sonwick", "cause-0"), now + 6, 0);
        supportsend::Answer ok;
        ok.status = 202;
        return ok;
    };
    auto recording = std::make_unique<Sender>(std::move(setup));
    self = recording.get();
    recording->startTrail(now);
    recording->postIncidents(now + 10, nullptr);
    const Queue queue = stored();
    ASSERT_EQ(queue.entries.size(), 1u);
    EXPECT_TRUE(queue.entries[0].pending);
    // The 202 covers the one occurrence in the body. The two recorded meanwhile remain under a new
    // identifier, due a day after the delivery.
    EXPECT_EQ(queue.entries[0].incident.attempts, 2);
    EXPECT_NE(queue.entries[0].incident.id, firstId);
    EXPECT_EQ(queue.entries[0].due, now + 10 + 86400);
    EXPECT_EQ(queue.entries[0].sentAt, now + 10);
}

TEST_F(Delivery, NothingIsSentWithoutAnIdentifierOrAFittingIncident) {
    recordMany(1);
    // A folder in the file's place that cannot be kept aside (a program
    // holds a file in it): no identifier.
    write("installation-id\\x", "");
    {
        // Opened without sharing deletion, so the folder cannot be moved away while the handle is
        // open. The block closes it before the folder is removed.
        auto held = platform::openFile(path("installation-id\\x"), platform::accessRead, platform::shareRead,
                                       platform::Disposition::openExisting);
        ASSERT_TRUE(held);
        sender->postIncidents(now, nullptr);
    }
    // Without an installation identifier no request is made at all, and the incident waits for a
    // later run.
    EXPECT_EQ(site->requests(), 0u);
    EXPECT_EQ(pending(), 1);
    std::filesystem::remove_all(host("installation-id"));

    // An incident too large for any body is left out and stays pending.
    Queue queue;
    Incident big = failure();
    big.id = "00000000-0000-4000-8000-0000000000ff";
    // The detail alone is larger than a body may be. It stands first in the queue, to show that it
    // is passed over and does not block the next one.
    big.detail = std::string(70000, 'x');
    queue.entries.push_back({big, true, 0, 0});
    Incident small = failure("update");
    small.id = "00000000-0000-4000-8000-0000000000fe";
    small.at = 1;
    queue.entries.push_back({small, true, 0, 0});
    const auto text = queue.buildBody(now, "id");
    ASSERT_TRUE(text);
    // `sent` names only what the body really holds, so marking it delivered leaves the large
    // incident pending.
    EXPECT_EQ(queue.sent.size(), 1u);
    EXPECT_EQ(queue.sent[0].id, small.id);
    queue.entries.pop_back();
    // With only the large incident left there is no body at all, rather than one with an empty
    // list.
    EXPECT_FALSE(queue.buildBody(now, "id"));
}

TEST_F(Delivery, AnExitDuringARequestKeepsTheQueue) {
    recordMany(1);
    const std::string before = read("incidents.json");
    sender.reset();
    SenderSetup setup;
    setup.folder = dataFolder;
    setup.serverBase = "https://store.nexory.localtest";
    // Set once the request is under way, so that the exit below falls inside it and not before it.
    std::atomic<bool> asked{false};
    setup.post = [&asked](const supporthttp::Request&, const std::atomic<bool>* cancel) {
        asked = true;
        // The request lasts until it is cancelled; the ten seconds only keep the test from
        // hanging.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!cancel->load() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        supportsend::Answer answer;
        answer.cancelled = cancel->load();
        return answer;
    };
    auto exiting = std::make_unique<Sender>(std::move(setup));
    exiting->startWorkerIfDue(now);
    ASSERT_TRUE(exiting->workerRunning());
    while (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    exiting.reset();  // cancels the request and waits for the worker
    // A cancelled request counts neither as a delivery nor as a refusal: the file stays the same
    // byte for byte.
    EXPECT_EQ(read("incidents.json"), before);
}

TEST_F(Delivery, TheTimerStartsTheWorker) {
    recordMany(1);
    ASSERT_TRUE(sender->isTimerRunning());
    // JUCE timers call back on the message thread, so the loop must run here for the worker to
    // start.
    ASSERT_TRUE(pumpUntil([&] { return site->requests() == 1; }, 5000));
    // The site counts a request before its answer is handled, so the queue may be checked only
    // after the worker ends.
    ASSERT_TRUE(sender->waitForWorker(5000));
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(read("incident-trail"), std::to_string(now) + ":launch");
}

}  // namespace
