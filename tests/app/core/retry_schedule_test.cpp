// The account re-reading schedule with a hand-moved clock and a fixed
// random source.
#include "app/core/retry_schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using torva::nexory::RetrySchedule;

constexpr std::int64_t t0 = 1700000000000;

TEST(RetrySchedule, QuickPlansLengthenAndABackOffResetsTheirCount) {
    RetrySchedule s;
    const std::int64_t expected[] = {5000, 15000, 60000, 300000, 300000};
    for (std::int64_t delay : expected) {
        s.plan(t0, false);
        EXPECT_EQ(s.next - t0, delay);
    }
    s.plan(t0, true);
    s.plan(t0, false);
    EXPECT_EQ(s.next - t0, 5000);  // a back-off in between restarted the quick plans
}

TEST(RetrySchedule, BackOffPlansAddTheRandomPart) {
    RetrySchedule s;
    std::int64_t asked = 0;
    s.random = [&](std::int64_t bound) {
        asked = bound;
        return 9999;
    };
    const std::int64_t expected[] = {30000, 60000, 120000, 300000, 300000};
    for (std::int64_t delay : expected) {
        s.plan(t0, true);
        EXPECT_EQ(s.next - t0, delay + 9999);
        EXPECT_EQ(asked, 10000);
    }
    s.plan(t0, false);
    s.plan(t0, true);
    EXPECT_EQ(s.next - t0, 30000 + 9999);
    s.random = nullptr;  // without a random source there is no jitter
    s.plan(t0, true);
    EXPECT_EQ(s.next - t0, 60000);
}

TEST(RetrySchedule, APendingPlanIsDueByTimeOrWakeWhileShowing) {
    struct Case {
        const char* what;
        bool backOff;
        std::int64_t next;  // the planned attempt, ms after the plan
        std::int64_t at;
        bool showing, woke, due;
    };
    const Case cases[] = {
        {"before its time", false, 5000, 4999, true, false, false},
        {"at its time", false, 5000, 5000, true, false, true},
        {"woke 30 s after a quick plan", false, 60000, 30001, true, true, true},
        {"woke 30 s after a back-off plan", true, 60000, 30001, true, true, false},
        {"woke at 30 s exactly", false, 60000, 30000, true, true, false},
        {"hidden, time passed, 15 min not gone", false, 5000, 899999, false, false, false},
        {"hidden, 15 min after the plan", false, 5000, 900000, false, false, true},
        {"the clock went back", false, 5000, -1, false, false, true},
    };
    for (const auto& c : cases) {
        RetrySchedule s;
        s.plan(t0, c.backOff);
        s.next = t0 + c.next;
        EXPECT_EQ(s.isDue(t0 + c.at, c.showing, c.woke), c.due) << c.what;
    }
}

TEST(RetrySchedule, AfterARestartTheReadingIsPeriodic) {
    RetrySchedule s;
    s.random = [](std::int64_t bound) { return bound == 60000 ? 1234 : 0; };
    s.plan(t0, false);
    s.restart(t0);
    EXPECT_EQ(s.next, 0);
    EXPECT_EQ(s.quickCount, 0);
    EXPECT_EQ(s.jitter, 1234);
    EXPECT_FALSE(s.isDue(t0 + 900000 + 1234, true, false));
    EXPECT_TRUE(s.isDue(t0 + 900000 + 1235, true, false));
    EXPECT_FALSE(s.isDue(t0 + 14400000 + 1234, false, false));
    EXPECT_TRUE(s.isDue(t0 + 14400000 + 1235, false, false));
    EXPECT_FALSE(s.isDue(t0 + 30000, true, true));
    EXPECT_TRUE(s.isDue(t0 + 30001, true, true));
    // Never read: due at once.
    RetrySchedule fresh;
    EXPECT_TRUE(fresh.isDue(t0, true, false));
    s.reset();
    EXPECT_EQ(s.base, 0);
    EXPECT_TRUE(s.random);
}

TEST(RetrySchedule, SystemRandomStaysBelowItsBound) {
    const auto random = torva::nexory::systemRandom();
    for (int i = 0; i < 200; ++i) {
        const auto v = random(10);
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 10);
    }
}

}  // namespace

namespace {

TEST(RetrySchedule, TheStoresWaitIsHonouredWithinTheLongestDelay) {
    // A 503 asking for 120 s: the quick plan of 5 s waits 120 s instead, and a
    // wake does not bring it forward; a wait above 5 min is cut to 5 min; a
    // wait shorter than the plan leaves the plan as it is.
    struct Case {
        const char* what;
        bool backOff;
        std::int64_t asked;
        std::int64_t expected;
    };
    for (const Case c : {Case{"120 s asked", false, 120000, 120000}, {"an hour asked", false, 3600000, 300000},
                         {"2 s asked", false, 2000, 5000}, {"none asked", false, 0, 5000},
                         {"120 s on a back-off", true, 120000, 120000}}) {
        RetrySchedule s;
        s.plan(t0, c.backOff, c.asked);
        EXPECT_EQ(s.next - t0, c.expected) << c.what;
        if (c.asked > 5000) {
            EXPECT_FALSE(s.isDue(t0 + 60000, true, true)) << c.what;
            EXPECT_TRUE(s.isDue(s.next, true, false)) << c.what;
        }
    }
    // The next plan without a wait is the quick schedule's again.
    RetrySchedule s;
    s.plan(t0, false, 120000);
    s.plan(t0, false);
    EXPECT_EQ(s.next - t0, 15000);
    EXPECT_TRUE(s.isDue(t0 + 30001, true, true));
}

}  // namespace

namespace {

// The moment a timer waits for is the first one isDue holds at, for every
// kind of plan, shown or hidden.
TEST(RetrySchedule, DueAtIsTheFirstMomentTheScheduleIsDue) {
    struct Case {
        const char* what;
        std::function<void(RetrySchedule&)> make;
    };
    const std::vector<Case> cases = {
        {"nothing read yet", [](RetrySchedule&) {}},
        {"a quick plan", [](RetrySchedule& s) { s.plan(t0, false); }},
        {"a back-off plan", [](RetrySchedule& s) { s.plan(t0, true); }},
        {"the store's wait", [](RetrySchedule& s) { s.plan(t0, false, 200000); }},
        {"the fourth quick plan", [](RetrySchedule& s) { for (int i = 0; i < 4; ++i) s.plan(t0, false); }},
        {"a complete reading with its jitter", [](RetrySchedule& s) { s.restart(t0); }},
    };
    for (const auto& c : cases)
        for (const bool showing : {true, false}) {
            RetrySchedule s;
            s.random = [](std::int64_t bound) { return bound / 3; };
            c.make(s);
            const std::int64_t from = t0 + 1000;
            const std::int64_t due = s.dueAt(from, showing);
            const std::string what = std::string(c.what) + (showing ? ", shown" : ", hidden");
            ASSERT_GE(due, from) << what;
            EXPECT_TRUE(s.isDue(due, showing, false)) << what;
            if (due > from) EXPECT_FALSE(s.isDue(due - 1, showing, false)) << what;
            EXPECT_EQ(s.dueAt(due + 5000, showing), due + 5000) << what << ": overdue is due at once";
        }
    RetrySchedule back;
    back.plan(t0, false);
    EXPECT_EQ(back.dueAt(t0 - 1, true), t0 - 1) << "a clock set back is due at once";
}

}  // namespace
