// What the shell records of the migration engine's new states: usage,
// incident, gesture, the failure's log line and the attempt record.
#include <gtest/gtest.h>

#include "app/core/gesture.h"
#include "app/reports/incident.h"
#include "app/core/service_hooks.h"
#include "app/migration/migration_attempts.h"
#include "app/shell/migration_trace.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;

class MigrationTraceTest : public testing_support::MachineTest {
public:
    void SetUp() override {
        ASSERT_EQ(platform::createFolders(folder), 0u);
        gestureHook() = [this](const Gesture& g) { gestures.push_back(g); };
        migrationLogHook() = [this](const juce::String& line) { lines.add(line); };
        incidentHooks().incident = [this](incidents::Incident incident) { incidentsSeen.push_back(incident); };
    }
    void TearDown() override {
        gestureHook() = {};
        migrationLogHook() = {};
        incidentHooks().incident = {};
    }
    static migration::Snapshot ended(int state) {
        migration::Snapshot s;
        s.state = state;
        s.steps.push_back({"sonwick", "Sonwick", migration::StepState::done, "vst3", {}});
        s.steps.push_back({"calvenor-beta", "Calvenor",
                           state == 6 ? migration::StepState::done : migration::StepState::failed, "", "other-copy"});
        return s;
    }

    const std::string folder = "C:\\Users\\alice\\AppData\\Roaming\\TORVA\\Nexory";
    std::vector<Gesture> gestures;
    juce::StringArray lines;
    std::vector<incidents::Incident> incidentsSeen;
    std::vector<std::string> usage;
    std::function<void(const std::string&, const std::string&, long long)> usageHook =
        [this](const std::string& action, const std::string& result, long long) { usage.push_back(action + " " + result); };
};

TEST_F(MigrationTraceTest, ASuccessCountsOnceAndKeepsAnAttemptWithoutNote) {
    auto s = ended(6);
    s.detail = "left over";
    ui::migrationOutcome(s, usageHook);
    ui::migrationTrace(s, false, folder, 1700000000000);
    EXPECT_EQ(usage, (std::vector<std::string>{"migrate ok"}));
    EXPECT_TRUE(incidentsSeen.empty());
    EXPECT_TRUE(lines.isEmpty());
    ASSERT_EQ(gestures.size(), 1u);
    EXPECT_EQ(gestures[0].result, "done");
    EXPECT_EQ(gestures[0].cause, "");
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
    s.failureStage = 3;
    s.failuresInARow = 2;
    s.detail = "Calvenor: other-copy";
    ui::migrationOutcome(s, usageHook);
    ui::migrationTrace(s, true, folder, 1700000000000);
    EXPECT_EQ(usage, (std::vector<std::string>{"migrate failed"}));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "Harbelle Nexory: migration not done (failedUnrestored, failure aside, failures in a row 2, "
                        "betas asked); Calvenor: other-copy");
    ASSERT_EQ(incidentsSeen.size(), 1u);
    EXPECT_EQ(incidentsSeen[0].cause, "aside");
    EXPECT_EQ(incidentsSeen[0].detail,
              "not everything put back; failed Calvenor; failures in a row 2; detail: Calvenor: other-copy");
    const auto attempts = migration::loadAttempts(folder);
    ASSERT_EQ(attempts.size(), 1u);
    EXPECT_EQ(attempts[0].outcome, "failed-unrestored");
    EXPECT_EQ(attempts[0].note, "Calvenor: other-copy");
    EXPECT_TRUE(attempts[0].betas);

    // Another state writes nothing.
    gestures.clear();
    ui::migrationTrace(ended(2), false, folder, 1700000000001);
    EXPECT_TRUE(gestures.empty());
    EXPECT_EQ(migration::loadAttempts(folder).size(), 1u);
}

}  // namespace
