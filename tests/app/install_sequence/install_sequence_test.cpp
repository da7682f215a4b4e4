// Seeded sequences of what a user does to the maker's plug-ins, each on a
// fresh installed system: after every step, each copy on disk is one the
// program's reading shows, in the folder its settings name (or a former
// edition the migration sees), an uninstalled product has no copy left, a
// restore that said it restored did, and nothing waits in the service's
// pending or authorized folders.
//
// NEXORY_SEQUENCE_SEED=<n> runs that seed alone (its steps printed);
// NEXORY_SEQUENCE_COUNT=<n> runs seeds 0 to n-1 instead of 0 to 199.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>

#include "tests/app/install_sequence/sequence_plan.h"
#include "tests/app/install_sequence/sequence_world.h"
#include "tests/updater/installation_fixture.h"

namespace {

using namespace install_sequence;

constexpr int seedsPerCase = 5;

std::optional<int> numberFrom(const char* name) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return std::nullopt;
    return std::atoi(text);
}

// The installed system of one seed: the fixture's set-up and tear-down
// run around each sequence rather than around the whole case.
class SeedMachine : public install_testing::InstallationTest {
public:
    void TestBody() override {}
    void begin() {
        SetUp();
        if (!::testing::Test::HasFatalFailure()) completeInstallation();
    }
    void end() { TearDown(); }
    testing_support::TempMachine& root() { return machine; }
};

// Seed blocks: one case each, so that ctest runs them side by side.
std::vector<int> blocks() {
    if (const auto seed = numberFrom("NEXORY_SEQUENCE_SEED")) return {-1 - *seed};
    const int count = numberFrom("NEXORY_SEQUENCE_COUNT").value_or(200);
    std::vector<int> starts;
    for (int first = 0; first < count; first += seedsPerCase) starts.push_back(first);
    return starts;
}

class InstallSequence : public ::testing::TestWithParam<int> {};

// One sequence; false once a step or a check failed (the failure added).
bool runSeed(int seed, bool verbose) {
    const std::string replay =
        "replay: NEXORY_SEQUENCE_SEED=" + std::to_string(seed) + " build/tests/test_app_install_sequence";
    SCOPED_TRACE(replay);
    const auto steps = planOf(static_cast<std::uint64_t>(seed));
    std::ostringstream done;
    SeedMachine machine;
    machine.begin();
    if (::testing::Test::HasFatalFailure()) return false;
    bool ok = true;
    std::size_t at = 0;
    try {
        World world(machine.root());
        for (; at < steps.size() && ok; ++at) {
            done << "  " << (at + 1) << ". " << describe(steps[at]) << "\n";
            if (verbose) std::cout << "seed " << seed << " step " << (at + 1) << ": " << describe(steps[at]) << std::endl;
            std::string failure = world.run(steps[at]);
            if (!world.note().empty()) done << "     (" << world.note() << ")\n";
            if (verbose && !world.note().empty()) std::cout << "  (" << world.note() << ")" << std::endl;
            const std::string disagreements = world.check();
            if (failure.empty() && disagreements.empty()) continue;
            ok = false;
            ADD_FAILURE() << "seed " << seed << ", step " << (at + 1) << " (" << describe(steps[at]) << ")\n"
                          << (failure.empty() ? "" : "  " + failure + "\n") << disagreements << "steps so far:\n"
                          << done.str() << world.logTails() << replay;
        }
    } catch (const std::exception& e) {
        ok = false;
        ADD_FAILURE() << "seed " << seed << ", step " << (at + 1) << ": " << e.what() << "\n" << replay;
    }
    machine.end();
    return ok;
}

TEST_P(InstallSequence, EveryStepLeavesWhatTheProgramSays) {
    const int start = GetParam();
    if (start < 0) {
        runSeed(-1 - start, true);
        return;
    }
    const int count = numberFrom("NEXORY_SEQUENCE_COUNT").value_or(200);
    for (int seed = start; seed < start + seedsPerCase && seed < count; ++seed) runSeed(seed, false);
}

INSTANTIATE_TEST_SUITE_P(Seeds, InstallSequence, ::testing::ValuesIn(blocks()),
                         [](const ::testing::TestParamInfo<int>& block) {
                             return block.param < 0 ? "seed" + std::to_string(-1 - block.param)
                                                    : "from" + std::to_string(block.param);
                         });

}  // namespace
