/*
 * Writes events as XML into channels of a temporary machine's event log and reads them back by
 * query and by subscription. A query is walked in batches until it reports that no items are left,
 * and each event is rendered to UTF-16 XML in two calls, one for the size and one for the text.
 * Each test event carries a name in its Data element, and the tests compare lists of these names.
 * Subscriptions push events to a callback, so their results are gathered under a lock and waited
 * for.
 */
#include "platform/eventlog/event_log.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/base/utf16.h"
#include "platform/eventlog/event_log_standin.h"
#include "platform/security/accounts.h"
#include "platform/security/security_standin.h"
#include "support/as_account.h"
#include "support/temp_machine.h"

namespace {

namespace evt = platform::evt;
using platform::WinCode;

// The seven-digit fraction is fixed text, as event times are written in units of 100 ns. The
// result is 28 characters long and fits the buffer with its terminator.
std::string isoTime(std::time_t at) {
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.1234567Z", std::gmtime(&at));
    return text;
}

// The values are pasted in unescaped, so provider and name must not contain quotes or markup
// characters. The name is the first Data value, which the readers below look for.
std::string eventXml(const std::string& provider, int id, std::time_t at, const std::string& name) {
    return "<Event><System><Provider Name='" + provider + "'/><EventID Qualifiers='0'>" + std::to_string(id) +
           "</EventID><TimeCreated SystemTime='" + isoTime(at) + "'/></System><EventData><Data>" + name +
           "</Data></EventData></Event>";
}

// The first Data value of every event the query gives, batch by batch.
std::vector<std::string> namesOf(const std::string& channel, const std::string& xpath, std::uint32_t flags,
                                 std::size_t batch = 16) {
    std::vector<std::string> names;
    auto query = evt::query(channel, xpath, flags);
    EXPECT_TRUE(query) << query.error();
    // A query that fails is recorded as a test failure and yields an empty list, so the caller's
    // own comparison still runs.
    if (!query) return names;
    while (true) {
        // The loop ends only through an error from next, and the expected one is noMoreItems; a
        // batch may hold fewer events than asked for.
        auto events = evt::next(*query, batch, std::chrono::milliseconds(10));
        if (!events) {
            EXPECT_EQ(events.error(), evt::noMoreItems);
            return names;
        }
        EXPECT_LE(events->size(), batch);
        for (const auto& event : *events) {
            // With no room given, the call fails with insufficientBuffer but still tells the size
            // needed, which the second call passes back.
            const auto size = evt::renderXml(event, 0);
            EXPECT_EQ(size.error, platform::winerr::insufficientBuffer);
            const auto rendered = evt::renderXml(event, size.bytesNeeded);
            EXPECT_EQ(rendered.error, 0u);
            const std::string xml = platform::utf8Of(rendered.xml);
            // The size is in bytes and includes the terminating NUL: 100 UTF-16 units need (100 +
            // 1) * 2 = 202.
            EXPECT_EQ((rendered.xml.size() + 1) * 2, size.bytesNeeded);
            // Skips the six characters of the tag itself, so the position is that of the value.
            const auto at = xml.find("<Data>") + 6;
            names.push_back(xml.substr(at, xml.find("</Data>") - at));
        }
    }
}

class EventLogTest : public testing_support::MachineTest {};

TEST_F(EventLogTest, RecordsAreNumberedAndReadInEitherDirection) {
    const std::time_t now = std::time(nullptr);
    for (int i = 1; i <= 20; ++i) {
        // The times run backwards: e1 is the most recent and e20 the oldest. The reads below must
        // still give e1 first, which shows that order follows the record number and not the
        // event's time.
        const auto record = evt::writeEvent("Application", eventXml("Application Error", 1000, now - i, "e" + std::to_string(i)));
        ASSERT_TRUE(record);
        EXPECT_EQ(*record, static_cast<std::uint64_t>(i));
    }
    // A batch of 7 does not divide 20, so the last batch is a partial one.
    const auto oldestFirst = namesOf("Application", "*", evt::queryChannelPath, 7);
    ASSERT_EQ(oldestFirst.size(), 20u);
    EXPECT_EQ(oldestFirst.front(), "e1");
    const auto newestFirst = namesOf("Application", "*", evt::queryChannelPath | evt::queryReverseDirection);
    ASSERT_EQ(newestFirst.size(), 20u);
    EXPECT_EQ(newestFirst.front(), "e20");
    EXPECT_EQ(newestFirst.back(), "e1");
}

// The events are written in an order that differs from their times, and each query must leave some
// out by provider, id or age.
TEST_F(EventLogTest, QueriesFilterByProviderEventIdAndAge) {
    const std::time_t now = std::time(nullptr);
    evt::writeEvent("Application", eventXml("Application Error", 1000, now - 60, "crash"));
    evt::writeEvent("Application", eventXml("Application Error", 1001, now - 60, "other id"));
    evt::writeEvent("Application", eventXml("Application Hang", 1002, now - 120, "hang"));
    evt::writeEvent("Application", eventXml("Application Error", 1000, now - 40 * 86400, "old crash"));
    evt::writeEvent("Application", eventXml("Service Control Manager", 7036, now, "service"));
    // The age limit is in milliseconds: 2592000000 is 30 days, so the crash of 40 days ago drops
    // out, and the service event drops out by its provider.
    const std::string diagnostic =
        "*[System[Provider[@Name='Application Error' or @Name='Application Hang'] and "
        "TimeCreated[timediff(@SystemTime) <= 2592000000]]]";
    // In reverse the hang comes first although its time is a minute earlier, because it was
    // written after the other two.
    EXPECT_EQ(namesOf("Application", diagnostic, evt::queryChannelPath | evt::queryReverseDirection),
              (std::vector<std::string>{"hang", "other id", "crash"}));
    // The limit of 90000 ms is 90 seconds, which leaves an event stamped 60 seconds ago half a
    // minute of slack on a slow run.
    const std::string crashes =
        "*[System[Provider[@Name='Application Error'] and EventID=1000 and TimeCreated[timediff(@SystemTime) <= 90000]]]";
    EXPECT_EQ(namesOf("Application", crashes, evt::queryChannelPath), std::vector<std::string>{"crash"});
    EXPECT_EQ(namesOf("Application", "*[System[(EventID=7036)]]", evt::queryChannelPath),
              std::vector<std::string>{"service"});
}

TEST_F(EventLogTest, Failures) {
    // The standard channels are there from the start; others only once written.
    EXPECT_TRUE(evt::query("Application", "*", evt::queryChannelPath));
    EXPECT_TRUE(evt::query("System", "*", evt::queryChannelPath));
    EXPECT_EQ(evt::query("Microsoft-Windows-Nothing/Operational", "*", evt::queryChannelPath).error(),
              evt::channelNotFound);
    // This is the one event that the count at the end of the test expects.
    evt::writeEvent("Application", eventXml("Application Error", 1000, std::time(nullptr), "x"));
    EXPECT_EQ(evt::query("Application", "Event/System", evt::queryChannelPath).error(), evt::invalidQuery);
    // A channel name that would step out of the log's folder is reported as a channel that does
    // not exist.
    EXPECT_EQ(evt::query("..", "*", evt::queryChannelPath).error(), evt::channelNotFound);
    // A valid query without matches is no error; the emptiness shows at the first call of next.
    auto query = evt::query("Application", "*[System[Provider[@Name='Nobody']]]", evt::queryChannelPath);
    ASSERT_TRUE(query);
    EXPECT_EQ(evt::next(*query, 16, std::chrono::milliseconds(10)).error(), evt::noMoreItems);

    // A file that is no event of the log's naming is not one of its events.
    testing_support::writeHostFile(machine.root() / "eventlog" / "Application" / "notes.xml", "<Event/>");
    EXPECT_EQ(namesOf("Application", "*", evt::queryChannelPath).size(), 1u);
}

TEST_F(EventLogTest, AChannelTheAccountMayNotReadIsDenied) {
    if (!platform::accountsUseRealUids()) GTEST_SKIP() << "needs root: the log must belong to another account";
    ASSERT_TRUE(platform::addInteractiveUser("alice"));
    // The root and the "eventlog" folder are opened to everyone so that alice can get as far as
    // the channel. The refusal then comes from the channel's own folder, which is closed to her by
    // mode 0700.
    std::filesystem::permissions(machine.root(), std::filesystem::perms(0755));
    evt::writeEvent("Application", eventXml("Application Error", 1000, std::time(nullptr), "x"));
    std::filesystem::permissions(machine.root() / "eventlog", std::filesystem::perms(0755));
    ASSERT_EQ(::chmod((machine.root() / "eventlog" / "Application").c_str(), 0700), 0);
    // The callable hands its result back as a code, and the expectation is checked outside, under
    // the test's own account.
    const WinCode code = testing_support::asAccount("alice", [] {
        const auto query = evt::query("Application", "*", evt::queryChannelPath);
        return query ? platform::winerr::success : query.error();
    });
    EXPECT_EQ(code, platform::winerr::accessDenied);
}

// What a subscription's callback was handed, for the test to wait on.
struct Delivered {
    // Guards names and errors, which the callback changes while the test may be waiting or
    // reading.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> names;
    int errors = 0;

    // Static, so that it can be passed as a plain function; the context pointer given to subscribe
    // brings back the object. It must therefore point to a Delivered that lives as long as the
    // subscription.
    static std::uint32_t callback(evt::SubscribeAction action, void* context, const evt::Event& event) {
        auto* self = static_cast<Delivered*>(context);
        std::lock_guard<std::mutex> hold(self->lock);
        // An error notice is counted without touching the event, which is rendered only when one
        // is delivered.
        if (action == evt::SubscribeAction::error) {
            ++self->errors;
        } else {
            // The inner call asks for the size and the outer one renders into it, as in namesOf.
            const auto rendered = evt::renderXml(event, evt::renderXml(event, 0).bytesNeeded);
            const std::string xml = platform::utf8Of(rendered.xml);
            const auto at = xml.find("<Data>") + 6;
            self->names.push_back(xml.substr(at, xml.find("</Data>") - at));
        }
        self->changed.notify_all();
        return 0;
    }
    // Waiting releases the lock so the callback can get in. The result is false if fewer than
    // count names came within five seconds; more than count also passes, so callers compare the
    // exact list afterwards.
    bool waitFor(std::size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return names.size() >= count; });
    }
};

TEST_F(EventLogTest, SubscriptionsHandOnlyLaterMatchingEventsInOrder) {
    const std::time_t now = std::time(nullptr);
    evt::writeEvent("Application", eventXml("Application Error", 1000, now, "before"));
    // Declared ahead of the subscription so that it is destroyed after it, since the callback
    // writes into it.
    Delivered delivered;
    auto subscription = evt::subscribe("Application", "*[System[Provider[@Name='Application Error'] and EventID=1000]]",
                                       evt::subscribeToFutureEvents, &delivered, &Delivered::callback);
    ASSERT_TRUE(subscription) << subscription.error();
    // Of these four events two match: the hang has another provider and "other id" has event id
    // 1001. The event written before subscribing must not be delivered either.
    evt::writeEvent("Application", eventXml("Application Hang", 1002, now, "hang"));
    evt::writeEvent("Application", eventXml("Application Error", 1000, now, "first"));
    evt::writeEvent("Application", eventXml("Application Error", 1001, now, "other id"));
    evt::writeEvent("Application", eventXml("Application Error", 1000, now, "second"));
    // Delivery is not tied to the write, so the test waits for both names before it closes the
    // subscription.
    ASSERT_TRUE(delivered.waitFor(2));
    subscription->close();
    // Once closed, nothing more arrives.
    evt::writeEvent("Application", eventXml("Application Error", 1000, now, "after close"));
    // A late delivery would need some time to show, so the test pauses before it reads the list.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> hold(delivered.lock);
    EXPECT_EQ(delivered.names, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(delivered.errors, 0);
}

TEST_F(EventLogTest, SubscriptionFailures) {
    Delivered delivered;
    // The flag value 2 is refused with invalidParameter, although channel, query and callback are
    // all valid.
    EXPECT_EQ(evt::subscribe("Application", "*", 2, &delivered, &Delivered::callback).error(),
              platform::winerr::invalidParameter);
    EXPECT_EQ(evt::subscribe("Microsoft-Windows-Nothing/Operational", "*", evt::subscribeToFutureEvents, &delivered,
                             &Delivered::callback)
                  .error(),
              evt::channelNotFound);
    // The query text is checked at subscription time, so a bad one fails here and not later
    // through the callback.
    EXPECT_EQ(evt::subscribe("Application", "Event", evt::subscribeToFutureEvents, &delivered, &Delivered::callback).error(),
              evt::invalidQuery);
    // A subscription can be dropped without ever receiving anything.
    auto idle = evt::subscribe("System", "*", evt::subscribeToFutureEvents, &delivered, &Delivered::callback);
    ASSERT_TRUE(idle);
    EXPECT_TRUE(idle->active());
    // Moving hands the live subscription to the new object, which is then the one to close;
    // closing makes it inactive.
    evt::Subscription moved = std::move(*idle);
    moved.close();
    EXPECT_FALSE(moved.active());
}

}  // namespace
