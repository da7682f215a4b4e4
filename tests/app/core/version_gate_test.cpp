/*
 * Checks how versionAtLeast orders three-part versions and which two flags agentVersionGate sets
 * from one. A text that does not parse makes the comparison false, even against 0.0.0, and puts
 * both flags off. An empty version is a case of its own: the gate then leaves the AgentFeatures it
 * was given untouched.
 */
#include "app/core/version_gate.h"

#include <gtest/gtest.h>

namespace {

using torva::nexory::AgentFeatures;
using torva::nexory::agentVersionGate;
using torva::nexory::versionAtLeast;

TEST(VersionAtLeast, Table) {
    struct Case {
        const char* a;
        const char* b;
        bool result;
    };
    const Case cases[] = {
        {"1.0.64", "1.0.64", true},
        {"1.0.9", "1.0.10", false},
        {"1.0.10", "1.0.9", true},
        {"2.0", "1.0.0", false},          // two parts do not parse
        {"1.0.0", "", false},
        {"", "", false},
        {"1.2.3-beta", "1.2.3", true},    // what follows the third part is ignored
        {"1.2.3.4", "1.2.3.9", true},
        {"1.2.3+7", "1.2.4", false},
        {"1..2.3", "0.0.0", false},
        {"1.2.", "0.0.0", false},
        {".1.2.3", "0.0.0", false},
        {"v1.2.3", "0.0.0", false},
        {"10.0.0", "9.99.99", true},      // numbers, not texts
        {"0.2.58", "0.2.58", true},
        {"999999.0.0", "999998.0.0", true},
        {"1000000.0.0", "0.0.0", false},  // a part holds at most 999999
        {"0000001.0.0", "1.0.0", true},   // leading zeros keep the value small
        {"1.2.3", "1.2.3 ", true},
    };
    for (const Case& c : cases) EXPECT_EQ(versionAtLeast(c.a, c.b), c.result) << c.a << " >= " << c.b;
}

// The rows sit on both sides of each step: 0.2.57 to 0.2.58 turns the first flag on, 0.2.76 to
// 0.2.77 the second.
TEST(AgentVersionGate, SetsFlagsFromTheVersion) {
    struct Case {
        const char* version;
        bool translates;
        bool beta;
    };
    const Case cases[] = {
        {"0.2.57", false, false},
        {"0.2.58", true, false},
        {"0.2.76", true, false},
        {"0.2.77", true, true},
        {"1.0.0", true, true},
        {"garbage", false, false},
    };
    for (const Case& c : cases) {
        AgentFeatures features;
        // Each flag starts as the opposite of what the row expects, so a gate that writes nothing
        // fails on every row.
        features.agentTranslatesPages = !c.translates;
        features.agentHasBetaPages = !c.beta;
        agentVersionGate(c.version, features);
        EXPECT_EQ(features.agentTranslatesPages.load(), c.translates) << c.version;
        EXPECT_EQ(features.agentHasBetaPages.load(), c.beta) << c.version;
    }
}

TEST(AgentVersionGate, EmptyVersionChangesNothing) {
    AgentFeatures features;
    // Tried from both states: a gate that reset the flags on an empty text would pass one half and
    // fail the other.
    agentVersionGate("1.0.0", features);
    agentVersionGate("", features);
    EXPECT_TRUE(features.agentTranslatesPages);
    EXPECT_TRUE(features.agentHasBetaPages);
    agentVersionGate("0.2.57", features);
    agentVersionGate("", features);
    EXPECT_FALSE(features.agentTranslatesPages);
    EXPECT_FALSE(features.agentHasBetaPages);
}

}  // namespace
