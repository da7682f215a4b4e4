// What the shell records of the migration engine's new states: usage,
// incident, gesture, the failure's log line and the attempt record.
#include <gtest/gtest.h>

#include "app/core/gesture.h"
#include "app/reports/incidents/incident.h"
#include "app/core/service_hooks.h"
#include "app/migration/migration_attempts.h"
#include "app/shell/migration_trace.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;

// Runs each test with the process-wide gesture, log and incident hooks pointed at this fixture's
// own lists, so a test calls the two migration functions and then reads back what came out. Usage
// goes another way: its hook is passed to migrationOutcome as an argument.
class MigrationTraceTest : public testing_support::MachineTest {
public:
    void SetUp() override {
        // A fatal failure here ends SetUp and skips the test body; TearDown still runs, and
        // clearing hooks that were not yet set does no harm.
        ASSERT_EQ(platform::createFolders(folder), 0u);
        gestureHook() = [this](const Gesture& g) { gestures.push_back(g); };
        migrationLogHook() = [this](const juce::String& line) { lines.add(line); };
        incidentHooks().incident = [this](incidents::Incident incident) { incidentsSeen.push_back(incident); };
    }
    // The hooks are global and their lambdas hold this fixture's address. Left in place they would
    // outlive it, and the next gesture, log line or incident would write into destroyed lists.
    void TearDown() override {
        gestureHook() = {};
        migrationLogHook() = {};
        incidentHooks().incident = {};
    }
    // Builds a snapshot with two steps, the first done in every case. The second is done for state
    // 6 and failed for any other, but carries "other-copy" both times, so a success can be checked
    // for ignoring it.
    static migration::Snapshot ended(int state) {
        migration::Snapshot s;
        s.state = state;
        s.steps.push_back({"sonwick", "Sonwick", migration::StepState::done, "vst3", {}});
        s.steps.push_back({"calvenor-beta", "Calvenor",
                           state == 6 ? migration::StepState::done : migration::StepState::failed, "", "other-copy"});
        return s;
    }

    // Passed to the trace and then to loadAttempts: both must name the same folder for a test to
    // find the record just written.
    const std::string folder = "C:\\Users\\alice\\AppData\\Roaming\\TORVA\\Nexory";
    std::vector<Gesture> gestures;
    juce::StringArray lines;
    std::vector<incidents::Incident> incidentsSeen;
    std::vector<std::string> usage;
    // Joins action and result with a space and drops the number, so a success reads "migrate ok".
    std::function<void(const std::string&, const std::string&, long long)> usageHook =
        [this](const std::string& action, const std::string& result, long long) { usage.push_back(action + " " + result); };
};

TEST_F(MigrationTraceTest, ASuccessCountsOnceAndKeepsAnAttemptWithoutNote) {
    auto s = ended(6);
    // A success with a detail left in it: the checks below want no log line and an empty note all
    // the same.
    s.detail = "left over";
    ui::migrationOutcome(s, usageHook);
    ui::migrationTrace(s, false, folder, 1700000000000);
    EXPECT_EQ(usage, (std::vector<std::string>{"migrate ok"}));
    EXPECT_TRUE(incidentsSeen.empty());
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_EQ(gestures.size(), 1u);
    EXPECT_EQ(gestures[0].result, "done");
    // Stays empty although the second step still carries "other-copy".
    EXPECT_EQ(gestures[0].cause, "");
    // One identity=state pair for each step, in step order; the attempt record further down keeps
    // both the product and the identity.
    EXPECT_EQ(gestures[0].formats, "sonwick=done calvenor-beta=done");
    const auto attempts = migration::loadAttempts(folder);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].outcome, "done");
    EXPECT_EQ(attempts[0].failure, "none");
    EXPECT_TRUE(attempts[0].note.isEmpty());
    ASSERT_EQ(attempts[0].steps.size(), 2u);
    EXPECT_EQ(attempts[0].steps[1].product, "Calvenor");
    EXPECT_EQ(attempts[0].steps[1].identity, "calvenor-beta");
}

TEST_F(MigrationTraceTest, AFailureNotPutBackLogsItsLineAndAnIncident) {
    auto s = ended(8);
    // Stage 3 is what comes out as the word "aside", in the log line and as the incident's cause.
    s.failureStage = 3;
    s.failuresInARow = 2;
    s.detail = "Calvenor: other-copy";
    ui::migrationOutcome(s, usageHook);
    // The second argument says betas were asked: it adds "betas asked" to the line and sets betas
    // in the attempt.
    ui::migrationTrace(s, true, folder, 1700000000000);
    EXPECT_EQ(usage, (std::vector<std::string>{"migrate failed"}));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "Harbelle Nexory: migration not done (failedUnrestored, failure aside, failures in a row 2, "
                        "betas asked); Calvenor: other-copy");
    ASSERT_EQ(incidentsSeen.size(), 1u);
    EXPECT_EQ(incidentsSeen[0].cause, "aside");
    // Only the failed step is named, by its product: Sonwick was done and is left out.
    EXPECT_EQ(incidentsSeen[0].detail,
              "not everything put back; failed Calvenor; failures in a row 2; detail: Calvenor: other-copy");
    const auto attempts = migration::loadAttempts(folder);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].outcome, "failed-unrestored");
    EXPECT_EQ(attempts[0].note, "Calvenor: other-copy");
    EXPECT_TRUE(attempts[0].betas);

    // Another state writes nothing.
    gestures.clear();
    // State 2 still gets a failed step from ended(), so it is the state that keeps the trace
    // quiet, and the attempt count stays at one.
    ui::migrationTrace(ended(2), false, folder, 1700000000001);
    EXPECT_TRUE(gestures.empty());
    EXPECT_EQ(migration::loadAttempts(folder).size(), 1u);
}

// Whether the screen shows after a change, by state and by what the user did
// before: nothing, went to another page from it, or dismissed it.
TEST(MigrationMarks, TheScreenIsWantedByStateAndADismissalHoldsWhileFoundOrFailed) {
    const auto snapshotOf = [](int state, bool betaOnly) {
        migration::Snapshot s;
        s.state = state;
        migration::Snapshot::Item item;
        item.identity = betaOnly ? "sonwick-beta" : "sonwick";
        item.product = "Sonwick";
        item.beta = betaOnly;
        s.items.push_back(item);
        return s;
    };
    using Marks = ui::MigrationMarks;
    // The three flags read shown, aside, dismissed, in that order, here and in the table rows.
    const Marks none{}, aside{true, true, false}, dismissed{false, false, true}, finale{true, false, false};
    const struct {
        int state;
        bool betaOnly;
        // The marks before the change and those expected after it. For example, state 3 from aside
        // goes from {true, true, false} to {true, false, false}: still shown, no longer set aside.
        Marks before, after;
    } cases[] = {
        // Found: a product ready that is not a beta; former betas alone never bring it.
        {2, false, none, {true, false, false}},
        {2, true, none, {false, false, false}},
        {2, true, finale, {false, false, false}},
        {2, false, aside, {true, true, false}},
        {2, false, dismissed, dismissed},
        // Waiting for a DAW and running: wanted, a dismissal ends, the user is brought back.
        {3, false, dismissed, {true, false, false}},
        {3, false, aside, {true, false, false}},
        {5, true, dismissed, {true, false, false}},
        {5, false, aside, {true, false, false}},
        // Failed: wanted unless dismissed; the user stays on the page he went to.
        {7, false, none, {true, false, false}},
        {7, false, aside, {true, true, false}},
        {7, false, dismissed, dismissed},
        // Failed, not everything put back: wanted even after a dismissal.
        {8, false, dismissed, {true, false, false}},
        {8, false, aside, {true, true, false}},
        // Done: a shown screen stays for its finale, the user is brought to it.
        {6, false, finale, finale},
        {6, false, aside, finale},
        {6, false, none, none},
        // Checking, nothing, and the service missing: not wanted.
        {0, false, finale, {false, false, false}},
        {1, false, aside, {false, true, false}},
        {4, false, finale, {false, false, false}},
        {1, false, dismissed, dismissed},
    };
    for (const auto& c : cases) {
        const auto after = ui::migrationMarksAfter(snapshotOf(c.state, c.betaOnly), c.before);
        // Names the failing row by its input, since the rows share one loop: former betas found
        // from the finale marks reads "state 2 betas only from 100".
        const std::string label = "state " + std::to_string(c.state) + (c.betaOnly ? " betas only" : "") +
                                  " from " + std::to_string(c.before.shown) + std::to_string(c.before.aside) +
                                  std::to_string(c.before.dismissed);
        EXPECT_EQ(after.shown, c.after.shown) << label;
        EXPECT_EQ(after.aside, c.after.aside) << label;
        EXPECT_EQ(after.dismissed, c.after.dismissed) << label;
    }
}

TEST(MigrationMarks, TheScreenHasWorkWithAnyProductReadyEvenABeta) {
    migration::Snapshot s;
    s.state = 2;
    EXPECT_FALSE(ui::migrationScreenHasWork(s));
    migration::Snapshot::Item beta;
    beta.beta = true;
    beta.status = 2;  // came back, its card not acted on
    // The list takes a copy, so the status is later changed through s.items[0]; changing the local
    // beta would have no effect.
    s.items.push_back(beta);
    EXPECT_FALSE(ui::migrationScreenHasWork(s));
    // The same beta with status 0 instead of 2 turns the answer from false to true while the state
    // stays 2.
    s.items[0].status = 0;
    EXPECT_TRUE(ui::migrationScreenHasWork(s));
    for (const int state : {3, 5, 7, 8}) {
        s.state = state;
        EXPECT_TRUE(ui::migrationScreenHasWork(s)) << state;
    }
    // The ready beta is still in the list here, so these states answer false whatever is ready.
    for (const int state : {0, 1, 4, 6}) {
        s.state = state;
        EXPECT_FALSE(ui::migrationScreenHasWork(s)) << state;
    }
}

}  // namespace
