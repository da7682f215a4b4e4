// Recording and resolving incidents: checks and cleaning, merging equal
// failures, open records and their resolutions, the trail's context, agent
// contact incidents and the help loop.
#include <gtest/gtest.h>

#include "app/core/service_hooks.h"
#include "app/reports/incidents/help_loop.h"
#include "app/reports/incidents/incident_checks.h"
#include "tests/app/reports/incident_test_support.h"

namespace {

using namespace incident_testing;

// The trail starts at `now`, so each test's context ages count from that moment: an incident at
// now + 20 shows the launch as 20.
class Recording : public IncidentMachine {
protected:
    void SetUp() override {
        IncidentMachine::SetUp();
        sender = makeSender();
        sender->startTrail(now);
    }
    std::unique_ptr<Sender> sender;
    std::int64_t now = march20noon;
};

TEST_F(Recording, EqualFailuresMergeIntoOneEntryAndOneOpenRecord) {
    // The three calls differ only in time. The entry keeps the identifier of the first one and
    // counts the others: 1 + 1 + 1 = 3 attempts.
    for (int i = 0; i < 3; ++i) sender->recordIncident(failure(), now + i, 0);
    const Queue queue = stored();
    ASSERT_EQ(queue.entries.size(), 1u);
    EXPECT_EQ(queue.entries[0].incident.attempts, 3);
    EXPECT_TRUE(queue.entries[0].pending);
    EXPECT_EQ(queue.entries[0].incident.id, "00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(queue.entries[0].incident.nexoryVersion, "1.0.64");
    EXPECT_EQ(queue.entries[0].incident.os, "windows");
    ASSERT_EQ(queue.open.size(), 1u);
    EXPECT_EQ(queue.open[0].cause, "download-failed");
    EXPECT_TRUE(log->has("incident: install download-failed sonwick"));
}

TEST_F(Recording, FieldsAreCheckedAndCleaned) {
    // Capitals are lowered in both fields, but a space is treated differently: in a cause it
    // becomes a hyphen ("disk-full"), while a product with a space, as in `spaced` below, is
    // emptied.
    auto odd = failure("install", "Echo-Delay", "Disk Full");
    // A format, version or other field that does not pass is emptied, and the incident is still
    // recorded.
    odd.format = "au3";
    odd.productVersion = "1.0 beta";
    odd.host = "x";
    odd.frames = {"y"};
    odd.attempts = -4;
    odd.detail = "from C:\\Users\\ada\\Music";
    sender->recordIncident(odd, now, 0);
    auto spaced = failure("install", "Echo Delay");
    sender->recordIncident(spaced, now, 0);
    const Queue queue = stored();
    ASSERT_EQ(queue.entries.size(), 2u);
    const Incident& first = queue.entries[0].incident;
    EXPECT_EQ(first.product, "echo-delay");
    EXPECT_EQ(first.cause, "disk-full");
    EXPECT_EQ(first.format, "");
    EXPECT_EQ(first.productVersion, "");
    EXPECT_EQ(first.attempts, 1);  // 0 after the clamp, at least 1 once queued
    EXPECT_TRUE(first.host.empty() && first.frames.empty());
    // The home folder is masked before storing. The context reads 0:launch because trail and
    // incident both start at `now`.
    EXPECT_EQ(first.detail, "from ~\\Music | ctx=0:launch");
    EXPECT_EQ(queue.entries[1].incident.product, "");

    // An unknown kind cannot be emptied like the fields above: the whole incident is refused and
    // the queue stays at two entries.
    sender->recordIncident(failure("explode"), now, 0);
    EXPECT_TRUE(log->has("incident: not recorded, fields outside the contract"));
    EXPECT_EQ(stored().entries.size(), 2u);
}

TEST_F(Recording, ContextFitsTheDetailBudget) {
    sender->noteTrail("catalog", now + 5);
    auto incident = failure();
    incident.detail = std::string(490, 'd');
    sender->recordIncident(incident, now + 20, 0);
    const std::string detail = stored().entries[0].incident.detail;
    // Each item is the age of a gesture at the time of the incident: launch 20 - 0 = 20, catalog
    // 20 - 5 = 15.
    const std::string part = " | ctx=20:launch,15:catalog";
    EXPECT_EQ(detail.size(), 500u);
    // The context is 27 bytes long, so 473 of the 490 letters remain: the incident's own text
    // gives way and the context stays whole.
    EXPECT_EQ(detail, std::string(500 - part.size(), 'd') + part);

    // A resolution carries no context.
    sender->resolveIncident({"install"}, "Sonwick", now + 30, "", "1.4.3");
    // The resolution is queued as an entry of its own beside the failure. "Sonwick" found the
    // record of "sonwick", so the product is compared after cleaning, and the empty format did not
    // stand in the way of "vst3".
    const Queue queue = stored();
    ASSERT_EQ(queue.entries.size(), 2u);
    const Incident& resolution = queue.entries[1].incident;
    EXPECT_TRUE(resolution.resolved);
    // A resolution counts no failure, so the minimum of 1 that queued failures get does not apply
    // to it.
    EXPECT_EQ(resolution.attempts, 0);
    EXPECT_EQ(resolution.detail, "");
    EXPECT_EQ(resolution.productVersion, "1.4.3");
    EXPECT_TRUE(queue.open.empty());
    EXPECT_TRUE(log->has("incident: 1 resolved sonwick"));
}

TEST_F(Recording, CrashesTakeTheirTimeAndTheRightTrail) {
    // The file as an earlier run would have left it, launched 500 s ago. The Sender made next
    // finds it and takes it as the previous trail.
    write("incident-trail", std::to_string(now - 500) + ":launch," + std::to_string(now - 480) + ":open-product");
    sender = makeSender();
    sender->startTrail(now);
    sender->noteTrail("catalog", now + 10);
    Incident crash;
    crash.kind = "pluginCrash";
    crash.cause = "0xc0000005";
    crash.detail = "plugin Sonwick; module Sonwick.vst3";
    // A crash of the previous run: its trail.
    sender->recordIncident(crash, now + 20, now - 470);
    // A crash of this run.
    crash.detail = "plugin Calvenor; module Calvenor.vst3";
    // The third argument is the time of the crash itself, later than this run's launch at `now`,
    // so this run's trail is used.
    sender->recordIncident(crash, now + 20, now + 12);
    // A crash time later than now is not taken.
    crash.detail = "plugin Pellimar; module Pellimar.vst3";
    sender->recordIncident(crash, now + 20, now + 99);
    const Queue queue = stored();
    ASSERT_EQ(queue.entries.size(), 3u);
    EXPECT_EQ(queue.entries[0].incident.at, now - 470);
    // Ages count from the crash and not from its recording: -470 + 500 = 30 for the launch and
    // -470 + 480 = 10 for the other gesture.
    EXPECT_EQ(queue.entries[0].incident.detail, "plugin Sonwick; module Sonwick.vst3 | ctx=30:launch,10:open-product");
    EXPECT_EQ(queue.entries[1].incident.at, now + 12);
    // Again from the crash at now + 12: launch 12 - 0 = 12, catalog 12 - 10 = 2.
    EXPECT_EQ(queue.entries[1].incident.detail, "plugin Calvenor; module Calvenor.vst3 | ctx=12:launch,2:catalog");
    // The time of recording takes the place of the refused now + 99.
    EXPECT_EQ(queue.entries[2].incident.at, now + 20);
    EXPECT_TRUE(queue.open.empty());  // crashes open nothing
}

TEST_F(Recording, ThePreviousTrailFile) {
    const std::string valid = std::to_string(now - 100) + ":launch";
    // The size is exactly at the limit, so it is the blank second item that spoils the file. One
    // bad item discards the whole trail, including the valid launch before it.
    write("incident-trail", valid + "," + std::string(512 - valid.size() - 1, ' '));  // 512 bytes, but invalid
    sender = makeSender();
    sender->startTrail(now);
    EXPECT_TRUE(sender->previousTrail().empty());
    write("incident-trail", valid);
    sender = makeSender();
    sender->startTrail(now);
    EXPECT_EQ(sender->previousTrail(), (Trail{{now - 100, "launch"}}));
    std::string big = valid;
    // The first item has 17 bytes and each further one adds 16, so the loop ends at 17 + 31 * 16 =
    // 513, one byte over the limit.
    for (int i = 1; big.size() <= 512; ++i) big += "," + std::to_string(now - 100 + 5 * i) + ":sync";
    write("incident-trail", big);
    sender = makeSender();
    sender->startTrail(now);
    EXPECT_TRUE(sender->previousTrail().empty());  // over 512 bytes: not read
    // Called directly, so the test need not wait for the timer. The write replaces the oversized
    // file with this run's trail alone.
    sender->timerCallback();
    EXPECT_EQ(read("incident-trail"), std::to_string(now) + ":launch");
}

// Works on a Queue directly, without Sender or files, so that the time of delivery can be chosen
// freely.
TEST(IncidentMerge, AfterADeliveryTheSameFailureWaitsADay) {
    int n = 0;
    const IdSource ids = [&n] { return "id-" + std::to_string(++n); };
    const std::int64_t now = march20noon;
    Incident incident;
    incident.kind = "install";
    incident.product = "sonwick";
    incident.cause = "download-failed";
    // `since` is how long ago the delivery was. After 100 s the new failure is due one day after
    // that delivery; after exactly 86400 s the day is over and it is due at once, written as 0.
    for (const auto& [since, due] : std::vector<std::pair<std::int64_t, std::int64_t>>{{100, now - 100 + 86400}, {86400, 0}}) {
        Queue queue;
        queue.mergeIncident(incident, now - since, ids);
        // Must come before markSent: building the body fills `queue.sent`, which tells markSent
        // what was delivered.
        ASSERT_TRUE(queue.buildBody(now - since, "x"));
        queue.markSent(queue.sent, now - since);
        ASSERT_FALSE(queue.entries[0].pending);
        queue.mergeIncident(incident, now, ids);
        ASSERT_EQ(queue.entries.size(), 1u);
        EXPECT_TRUE(queue.entries[0].pending);
        // The delivered occurrences are not counted again. The entry is reused, with attempts back
        // at 1 and a new identifier.
        EXPECT_EQ(queue.entries[0].incident.attempts, 1);
        EXPECT_EQ(queue.entries[0].due, due) << since;
        EXPECT_NE(queue.entries[0].incident.id, "id-1");
        // Numbering starts afresh, so that "id-1" is again the delivered identifier in the second
        // round and the comparison above keeps its meaning.
        n = 0;
    }
}

TEST_F(Recording, ResolvingByFormat) {
    for (const char* format : {"vst3", "clap"}) {
        auto incident = failure();
        incident.format = format;
        sender->recordIncident(incident, now, 0);
    }
    // Several kinds can be closed in one call, but the format narrows it: only the vst3 record
    // goes and the clap one stays open.
    sender->resolveIncident({"install", "update"}, "sonwick", now, "vst3", "");
    Queue queue = stored();
    ASSERT_EQ(queue.open.size(), 1u);
    EXPECT_EQ(queue.open[0].format, "clap");
    EXPECT_EQ(queue.entries.back().incident.productVersion, "1.4.2");  // the record's, none given
    // An empty format closes records of any format, here the remaining clap one.
    sender->resolveIncident({"install"}, "sonwick", now, "", "");
    EXPECT_TRUE(stored().open.empty());
    // Another kind or product resolves nothing.
    sender->recordIncident(failure("update"), now, 0);
    // The open record is an update of sonwick: this call misses it by kind, the next one by
    // product.
    sender->resolveIncident({"install"}, "sonwick", now, "", "");
    sender->resolveIncident({"update"}, "other", now, "", "");
    EXPECT_EQ(stored().open.size(), 1u);
}

TEST_F(Recording, AgentContact) {
    // Recorded 1000 s after the launch, which is what leaves the context out of the detail below.
    sender->recordIncident(makeAgentContactIncident("startup", "timeout", "1.0.63"), 1000 + now, 0);
    Queue queue = stored();
    ASSERT_EQ(queue.open.size(), 1u);
    EXPECT_EQ(queue.open[0].startedAt, 1000 + now);
    EXPECT_EQ(queue.entries[0].incident.detail, "agent=1.0.63");  // the trail is older than 300 s
    sender->resolveIncident({"agentContact"}, "", 1120 + now, "", "1.0.64");
    queue = stored();
    ASSERT_EQ(queue.entries.size(), 2u);
    // The duration runs from the open record's startedAt to the resolution: 1120 - 1000 = 120. The
    // version is the one given on resolving.
    EXPECT_EQ(queue.entries[1].incident.detail, "agent=1.0.64 duration=120");
    EXPECT_EQ(queue.entries[1].incident.cause, "startup-timeout");
    // The written file reads back with its strict checks.
    EXPECT_EQ(parseQueue(read("incidents.json")).queue.entries.size(), 2u);

    // The reason is checked against known values; "hiccup" is none of them, so nothing is queued.
    sender->recordIncident(makeAgentContactIncident("startup", "hiccup", "1.0.63"), now, 0);
    EXPECT_TRUE(log->has("incident: not recorded, fields outside the contract"));
    // A version of two parts is not accepted and is reported as unknown.
    EXPECT_EQ(agentContactContext("1.0"), "agent=unknown");

    Reply reply;
    reply.status = ReplyStatus::timeout;
    EXPECT_EQ(agentContactCause(reply), "timeout");
    // An affirmative reply is no contact failure, even with the status still at timeout.
    reply.affirmative = true;
    EXPECT_EQ(agentContactCause(reply), std::nullopt);
    reply.affirmative = false;
    // Not affirmative, yet no cause either: needing a login does not count as failed contact.
    reply.status = ReplyStatus::needsLogin;
    EXPECT_EQ(agentContactCause(reply), std::nullopt);
}

TEST_F(Recording, HelpLoopOnTheThirdShowingWithinTheHour) {
    std::vector<Incident> recorded;
    std::vector<std::string> resolved;
    // The hooks are shared by the whole process and these lambdas refer to locals of this test, so
    // they must be reset before it returns.
    incidentHooks().incident = [&](Incident incident) { recorded.push_back(std::move(incident)); };
    incidentHooks().outcome = [&](std::vector<std::string> kinds, std::string product, std::string, std::string) {
        resolved.push_back(kinds.at(0) + " " + product);
    };
    const std::vector<AdviceShown> offline{{"offline", "Sonwick", "vst3", "no route"}};
    // Showings fall at 0, 1000 and `last`. With 3599 all three lie within 3600 s; with 3601 the
    // first is too old, two are left and nothing is recorded.
    for (const std::int64_t last : {3599, 3601}) {
        HelpLoopState state;
        recorded.clear();
        for (const std::int64_t at : {std::int64_t{0}, std::int64_t{1000}, last}) helpLoopCheck(state, offline, false, now + at);
        EXPECT_EQ(recorded.size(), last == 3599 ? 1u : 0u) << last;
        if (last == 3599) {
            EXPECT_EQ(recorded[0].kind, "helpLoop");
            EXPECT_EQ(recorded[0].cause, "offline");
            EXPECT_EQ(recorded[0].detail, "the same advice three times within the hour; cause no route");
            // An unreadable diagnostic counts for nothing; an empty list resolves.
            helpLoopCheck(state, offline, true, now + 3600);
            helpLoopCheck(state, {}, false, now + 3600);
            EXPECT_EQ(resolved, std::vector<std::string>{"helpLoop sonwick"});
            // Resolving also forgets the earlier showings, so the same advice has to build up from
            // the start before it is recorded again.
            EXPECT_TRUE(state.recorded.empty() && state.shown.empty());
        }
    }
    incidentHooks() = {};
}

}  // namespace
