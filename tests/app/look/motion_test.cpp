// The easing curve, tweens, keyed smoothing, the shared frame clock and the
// spring table.
#include <gtest/gtest.h>

#include "app/look/easing.h"
#include "app/look/motion_clock.h"
#include "app/look/reduced_motion.h"
#include "app/look/springs.h"
#include "gui_environment.h"
#include "platform/base/system_parameters_standin.h"
#include "support/temp_machine.h"

namespace {
using namespace torva::nexory;
using look_tests::ManualClock;

// Pins the numbers behind the motion code: the easing curve, the tween and keyed smoothing built
// on time, the clock that repaints whoever asked, and the spring rows. Times are passed in or come
// from a manual clock, so nothing waits. The frame clock is one instance for the whole program,
// and its state carries over between tests unless it is drained with two ticks: the first serves
// the list, the second finds it empty and stops the timer.
TEST(Easing, RisesFastAndSettlesSlowly) {
    struct Row {
        float x, expected;
    };
    // Inputs outside 0 to 1 are held at the ends: -1 gives 0 and 2 gives 1.
    for (const Row row : {Row{-1.0f, 0.0f}, Row{0.0f, 0.0f}, Row{0.1f, 0.48f}, Row{0.25f, 0.80f},
                          Row{0.5f, 0.95f}, Row{1.0f, 1.0f}, Row{2.0f, 1.0f}})
        EXPECT_NEAR(ui::ease(row.x), row.expected, 0.015f) << row.x;
    float previous = 0.0f;
    for (int i = 1; i <= 100; ++i) {
        const float v = ui::ease(static_cast<float>(i) / 100.0f);
        EXPECT_GE(v, previous);
        previous = v;
    }
}

class MotionTest : public ::testing::Test {
protected:
    void SetUp() override { look_tests::startGui(); }
    // Drains the shared clock and clears the hook, so that neither a running timer nor forced
    // reduced motion reaches the next test.
    void TearDown() override {
        auto& clock = ui::MotionClock::instance();
        clock.timerCallback();
        clock.timerCallback();
        reducedMotionHook() = {};
    }
};

TEST_F(MotionTest, TweenRetargetedHalfwayContinuesWithAFullDuration) {
    juce::Component c;
    ui::Motion m;
    EXPECT_EQ(ui::animate(m, 10.0f, 0.0, 100.0, &c, true), 10.0f);  // the first paint jumps
    EXPECT_EQ(ui::animate(m, 20.0f, 0.0, 100.0, &c, true), 10.0f);
    // Halfway in time, but at about 19.5 of the way from 10 to 20, as the curve rises fast.
    const float halfway = ui::animate(m, 20.0f, 50.0, 100.0, &c, true);
    EXPECT_NEAR(halfway, 10.0f + 10.0f * ui::ease(0.5f), 1e-4f);
    // A new target in mid-flight starts from the value shown at that moment, so nothing jumps; the
    // start moves to 50 and the full 100 ms run again, up to 150.
    EXPECT_NEAR(ui::animate(m, 0.0f, 50.0, 100.0, &c, true), halfway, 1e-4f);
    EXPECT_EQ(m.start, 50.0);
    EXPECT_GT(ui::animate(m, 0.0f, 140.0, 100.0, &c, true), 0.0f);  // still moving: 90 of 100 ms
    EXPECT_EQ(ui::animate(m, 0.0f, 150.0, 100.0, &c, true), 0.0f);
}

TEST_F(MotionTest, TweenSwitchedOffJumpsAndLeavesTheClockAlone) {
    juce::Component c;
    ui::Motion m;
    // Two ticks empty the clock first, so that what is counted below can come from this test
    // alone.
    ui::MotionClock::instance().timerCallback();
    ui::MotionClock::instance().timerCallback();
    ASSERT_FALSE(ui::MotionClock::instance().isTimerRunning());
    for (float target : {5.0f, 9.0f, 1.0f})
        EXPECT_EQ(ui::animate(m, target, 10.0, 100.0, &c, false), target);
    EXPECT_EQ(ui::MotionClock::instance().pending(), 0u);
    EXPECT_FALSE(ui::MotionClock::instance().isTimerRunning());
}

TEST_F(MotionTest, SmoothingJumpsAfterAPauseAndItsFreshnessFades) {
    ManualClock clock;
    juce::Component c;
    // The state is kept under the key, so each test uses its own. A key seen for the first time
    // gives the target itself and full freshness.
    auto [first, fresh] = ui::motion("smoothing.jump", 4.0, &c);
    EXPECT_EQ(first, 4.0);
    EXPECT_EQ(fresh, 1.0);
    clock.advance(75);
    auto [moving, half] = ui::motion("smoothing.jump", 0.0, &c);
    // The distance to the target shrinks with a time constant of 140 ms: 4 × exp(-75 / 140) is
    // about 2.34.
    EXPECT_NEAR(moving, 4.0 * std::exp(-75.0 / 140.0), 1e-9);
    EXPECT_NEAR(half, 0.5, 1e-9);
    clock.advance(100);
    EXPECT_EQ(ui::motion("smoothing.jump", 0.0, &c).second, 0.0);
    clock.advance(3001);  // unused for more than 3 s: a jump, fresh again
    auto [jumped, again] = ui::motion("smoothing.jump", 7.0, &c);
    EXPECT_EQ(jumped, 7.0);
    EXPECT_EQ(again, 1.0);
}

TEST_F(MotionTest, SmoothingUnderReducedMotionGivesTheTarget) {
    ManualClock clock;
    juce::Component c;
    reducedMotionHook() = [] { return true; };
    ui::motion("smoothing.reduced", 1.0, &c);
    clock.advance(16);
    // After 16 ms a smoothed value would still be near 1; here it is the target at once, with no
    // freshness left.
    auto [value, freshness] = ui::motion("smoothing.reduced", 3.0, &c);
    EXPECT_EQ(value, 3.0);
    EXPECT_EQ(freshness, 0.0);
}

TEST_F(MotionTest, ClockRepaintsEachRequesterOnceAndStopsWhenIdle) {
    auto& clock = ui::MotionClock::instance();
    clock.timerCallback();
    clock.timerCallback();
    auto shown = std::make_unique<juce::Component>();
    auto gone = std::make_unique<juce::Component>();
    clock.request(shown.get());
    clock.request(shown.get());
    clock.request(gone.get());
    clock.request(nullptr);
    // Four requests leave two entries: the repeated component is listed once and the null one is
    // dropped.
    EXPECT_EQ(clock.pending(), 2u);
    EXPECT_TRUE(clock.isTimerRunning());
    gone.reset();  // deleted while listed: skipped, and it keeps nothing running
    clock.timerCallback();
    EXPECT_EQ(clock.pending(), 0u);
    // The timer outlives the list by one tick, which gives a component the chance to ask again
    // while it is being repainted.
    EXPECT_TRUE(clock.isTimerRunning());
    clock.timerCallback();  // nobody asked during the last frame
    EXPECT_FALSE(clock.isTimerRunning());
}

TEST(Springs, RowsFollowTheirDelaysSpringsAndFades) {
    // The time is in seconds. Row 0 waits until 0.40 at its full offset of -62 on both axes and is
    // done 0.825 later.
    const auto start = ui::springCurve(0, 0.40, false);
    EXPECT_EQ(start.progress, 0.0f);
    EXPECT_FLOAT_EQ(start.dx, -62.0f);
    EXPECT_FLOAT_EQ(start.dy, -62.0f);
    EXPECT_FALSE(start.done);
    const auto mid = ui::springCurve(0, 0.55, false);
    EXPECT_GT(mid.progress, 0.0f);
    EXPECT_LT(std::abs(mid.dx), 62.0f);
    EXPECT_FALSE(ui::springCurve(0, 0.40 + 0.824, false).done);
    EXPECT_TRUE(ui::springCurve(0, 0.40 + 0.825, false).done);

    struct Done {
        int row;
        double at;
    };
    // Rows end at their own times; row 4, for one, at 1.35 + 0.975 = 2.325.
    for (const Done d : {Done{8, 3.25}, Done{9, 3.35}, Done{4, 1.35 + 0.975}}) {
        EXPECT_FALSE(ui::springCurve(d.row, d.at - 0.01, false).done) << d.row;
        EXPECT_TRUE(ui::springCurve(d.row, d.at, false).done) << d.row;
    }
    for (double t : {2.6, 3.0})
        EXPECT_EQ(ui::springCurve(8, t, false).dx, 0.0f);
    EXPECT_TRUE(ui::springCurve(7, 3.5, false).done);  // the sequence's own end

    // With reduced motion, all ten rows share one fade without movement, done at 0.6. At 0.3 the
    // progress is 1 - 0.6³ = 0.784.
    for (int row = 0; row < 10; ++row) {
        const auto reduced = ui::springCurve(row, 0.3, true);
        EXPECT_EQ(reduced.dx, 0.0f);
        EXPECT_EQ(reduced.dy, 0.0f);
        EXPECT_NEAR(reduced.progress, 1.0f - std::pow(1.0f - 0.4f, 3.0f), 1e-5f);
        EXPECT_FALSE(ui::springCurve(row, 0.59, true).done);
        EXPECT_TRUE(ui::springCurve(row, 0.6, true).done);
    }
}

TEST(ReducedMotion, FollowsTheMachinesAnimationSetting) {
    testing_support::TempMachine machine;
    EXPECT_FALSE(ui::reducedMotion());  // a new machine animates
    ASSERT_TRUE(platform::setClientAreaAnimation(false));
    // The setting is read anew on each call; an answer kept from the first call would fail here.
    EXPECT_TRUE(ui::reducedMotion());
    ASSERT_TRUE(platform::setClientAreaAnimation(true));
    EXPECT_FALSE(ui::reducedMotion());
}

}  // namespace
