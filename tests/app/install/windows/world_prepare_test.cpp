// The check before anything moves: room, the account's reserve, and the
// updater service only when the plan needs it.
#include "tests/app/install/windows/world_fixture.h"

#include "app/install/folder_checks.h"

namespace world_testing {
namespace {

constexpr std::int64_t mebibyte = 1048576;

// Flattens a step into one string, so a single EXPECT_EQ compares cause, step, detail and code
// together. A step that is ok gives "ready" and its other fields are dropped; "service / check /
// absent / 0" is a refusal with code 0.
std::string describe(const replace::Step& step) {
    if (step.ok()) return "ready";
    return step.cause + " / " + step.step + " / " + step.detail + " / " + std::to_string(step.code);
}

class WorldPrepare : public WorldTest {
protected:
    // A service question that counts how often it is asked.
    void answerWith(ServiceSeen seen) {
        // The answer is captured by value and so outlives this call, while the questions go to the
        // fixture through this. A world built from ground must therefore not ask after the fixture
        // is gone.
        ground.serviceQuestion = [this, seen](bool moves) {
            questions.push_back(moves);
            return seen;
        };
    }
    // Holds one entry for each question in the order asked, with the moves flag it was asked with.
    // {false, true} means one question without moves and then one with them.
    std::vector<bool> questions;
};

TEST_F(WorldPrepare, TheRoomNeededCountsTheAskedFormatsOnly) {
    // Of the asked formats only the 100 MiB artifact adds to the sum: 4 x 100 + 64 = 464 MiB. The
    // negative clap size and the second vst3 entry of 0 change nothing, and the 50 MiB of vst2
    // stay out because it was not asked for.
    const auto build = sonwickBuild({{"vst3", 100 * mebibyte}, {"vst2", 50 * mebibyte}, {"clap", -5}, {"vst3", 0}});
    EXPECT_EQ(deliveryNeed(build, {"vst3", "clap"}), 400 * mebibyte + 64 * mebibyte);
    // The fixed 64 MiB remain even when the build has no artifact for the asked format, or no
    // artifacts whatsoever.
    EXPECT_EQ(deliveryNeed(build, {"aax"}), 64 * mebibyte);
    EXPECT_EQ(deliveryNeed(catalogue::Build{}, {"vst3"}), 64 * mebibyte);

    // No volume has room for four times an exbibyte.
    auto w = world({"vst3"}, sonwickBuild({{"vst3", std::int64_t{1} << 60}}));
    w.targets({});
    // Four times 2^60 is 2^62, and with 64 MiB added it still fits a signed 64-bit number. The
    // refusal therefore comes from the comparison with the free room and not from an overflow.
    EXPECT_EQ(describe(w.prepare({}, {"vst3"}, false)), "disk-full / check / the temporary folder / 0");
    // The same world passes once the huge format is not asked for, so an earlier refusal is not
    // kept.
    EXPECT_EQ(describe(w.prepare({}, {"clap"}, false)), "ready");
    EXPECT_EQ(platform::entryKind(ground.reserveFolder), platform::EntryKind::folder);
}

TEST_F(WorldPrepare, TheReserveMustBeMadeWithoutLinks) {
    ASSERT_EQ(platform::createFolders("C:\\Real"), 0u);
    ASSERT_EQ(platform::createMountPoint("C:\\Junction", "C:\\Real"), 0u);
    ASSERT_EQ(platform::createSymbolicLink("C:\\Symlink", "C:\\Real"), 0u);
    // With no folder counted as the service's, the service has no part in these cases and the
    // reserve alone decides them.
    ground.isServiceFolder = [](std::string_view) { return false; };
    const struct {
        std::string reserve;
        const char* step;
    } cases[] = {
        {"", "system-refused / reserve / the account's reserve cannot be made / 0"},
        {"C:\\Junction\\account", "system-refused / reserve / the account's reserve cannot be made / 20"},
        {"C:\\Symlink\\account", "system-refused / reserve / the account's reserve cannot be made / 114"},
        {"C:\\Fresh\\Anciennes versions\\account", "ready"},
    };
    for (const auto& c : cases) {
        ground.reserveFolder = c.reserve;
        auto w = world({"clap"});
        w.targets({});
        EXPECT_EQ(describe(w.prepare({}, {"clap"}, false)), c.step) << c.reserve;
    }
    // Both links lead to C:\Real. Had either refused path been followed while making the reserve,
    // the account folder would now stand there.
    EXPECT_EQ(platform::entryKind("C:\\Real\\account"), platform::EntryKind::missing);
}

TEST_F(WorldPrepare, TheServiceIsAskedOnlyWhenNeededAndAgainOnlyForMoves) {
    // The chosen folder is the account's own: no service needed, none there.
    ASSERT_EQ(platform::createFolders("C:\\Chosen"), 0u);
    ground.chosenFolders = {{"clap", "C:\\Chosen"}};
    {
        auto w = world({"clap"});
        w.targets({});
        EXPECT_EQ(describe(w.prepare({}, {"clap"}, false)), "ready");
        // The same target turns into a refusal once moves are planned: moves need the service even
        // when the target folder is the account's own.
        EXPECT_EQ(describe(w.prepare({}, {"clap"}, true)), "service / check / absent / 0");
    }
    answerWith({true, false, false, 1});
    {
        // The usual VST3 folder is the service's: asked without moves, then
        // again when moves are planned, then never again.
        auto w = world({"vst3"});
        w.targets({});
        EXPECT_EQ(describe(w.prepare({}, {"vst3"}, false)), "ready");
        EXPECT_EQ(describe(w.prepare({}, {"vst3"}, false)), "ready");
        EXPECT_EQ(describe(w.prepare({}, {"vst3"}, true)), "service / check / older than this request / 0");
        EXPECT_EQ(describe(w.prepare({}, {"vst3"}, true)), "service / check / older than this request / 0");
        EXPECT_EQ(describe(w.prepare({}, {"vst3"}, false)), "ready");
        // Five calls led to two questions. The repeated calls, and the last one without moves,
        // were answered from what was already known.
        EXPECT_EQ(questions, (std::vector<bool>{false, true}));
    }
    questions.clear();
    {
        auto w = world({"clap"});
        w.targets({});
        EXPECT_EQ(describe(w.prepare({}, {"clap"}, true)), "service / check / older than this request / 0");
        EXPECT_EQ(describe(w.prepare({}, {"clap"}, false)), "ready");
        EXPECT_EQ(questions, (std::vector<bool>{true}));
    }
}

// The first rows set several faults at once, so the text shows which one is judged first: absent,
// then too old, then denied, then the number. With no fault set, 1 is refused and 2 is enough.
TEST_F(WorldPrepare, TheServicesAnswerIsJudgedInOrder) {
    const struct {
        ServiceSeen seen;
        const char* step;
    } cases[] = {
        {{false, true, true, 5}, "service / check / absent / 0"},
        {{true, true, true, 5}, "service / check / too old to replace itself / 0"},
        {{true, false, true, 5}, "service / check / denied / 0"},
        {{true, false, false, 1}, "service / check / older than this request / 0"},
        {{true, false, false, 2}, "ready"},
    };
    for (const auto& c : cases) {
        answerWith(c.seen);
        auto w = world({"vst3"});
        w.targets({});
        EXPECT_EQ(describe(w.prepare({}, {"vst3"}, true)), c.step);
    }
}

}  // namespace
}  // namespace world_testing
