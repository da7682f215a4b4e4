// The DAW-busy rule: DAW program names, the decision table under an
// injected clock, the silent-since kept in its file across launches, and a
// program running under a DAW's name on the test machine.
#include "app/install/windows/daw_busy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "app/core/marker_settings.h"
#include "app/core/service_hooks.h"
#include "platform/files/files.h"
#include "support/running_daw.h"
#include "support/temp_machine.h"

namespace torva::nexory {
namespace {

// Some names match by how they start, in either case: "Cubase 13.exe" and "NUENDO.EXE" pass, while
// "MyCubase.exe" fails because the name is not at the front. Others must match whole, extension
// included, so "reaper64.exe", "reaper" and "fl.exe " with its trailing blank fail.
TEST(DawProcessNames, MatchTheKnownPrefixesAndProgramFiles) {
    const struct {
        const char* name;
        bool daw;
    } cases[] = {
        {"Cubase 13.exe", true},         {"Ableton Live 12 Suite.exe", true}, {"NUENDO.EXE", true},
        {"Studio One.exe", true},        {"Bitwig Studio.exe", true},         {"Pro Tools.exe", true},
        {"Reaper.exe", true},            {"protools.exe", true},              {"FL64.exe", true},
        {"fl.exe", true},                {"reason.exe", true},                {"live.exe", true},
        {"MyCubase.exe", false},         {"reaper64.exe", false},             {"reaper", false},
        {"TorvaNexory.exe", false},      {"", false},                         {"fl.exe ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isDawProcessName(c.name), c.daw) << c.name;
}

// Text with no usable start gives 0, which the rule reads as no silence noted. Blanks and line
// ends are skipped even between digits, so " 17 00 " gives 1700, but one other character, as in
// "17e9" or "-5", spoils the whole text. Twelve digits pass and thirteen give 0.
TEST(SilentSinceText, TakesDigitsOnly) {
    const struct {
        const char* text;
        std::int64_t value;
    } cases[] = {
        {"1700000000\r\n", 1700000000}, {" 17 00 ", 1700},         {"17e9", 0},   {"", 0},
        {"\n", 0},                      {"999999999999", 999999999999}, {"1000000000000", 0}, {"-5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(parseSilentSince(c.text), c.value) << c.text;
}

// The first number of an answer is 0 for a count, 1 for an answer without one and 2 for no answer;
// the second is the count. An answer, or an agent that does not run, sets the start of the silence
// to 0, while no answer from a running agent keeps or begins one.
TEST(DawBusyDecision, FollowsTheAnswerAndTheDayOfSilence) {
    constexpr std::int64_t t0 = 1700000000;
    const struct {
        AgentAnswer answer;
        bool running;
        // Both are in seconds. With silentBefore at 0, a missing answer starts the silence at now.
        // From t0 to t0 + 86399 is 1439 whole minutes and still busy; one second more makes 1440
        // and is no longer busy.
        std::int64_t silentBefore, now;
        bool busy;
        std::string reason;
        std::int64_t silentAfter;
    } cases[] = {
        {{0, 3}, true, t0, t0, true, "agent: 3 program(s) with a Harbelle plugin open", 0},
        {{0, 0}, true, t0, t0, false, "", 0},
        {{1, 0}, true, t0, t0, false,
         "agent: answered without saying which programs opened a plugin (older agent), taken as none", 0},
        {{2, 0}, false, t0, t0, false,
         "agent: no answer in 1.5 s and its process does not run: no plugin can depend on it", 0},
        {{2, 0}, true, 0, t0, true, "agent: running but no answer in 1.5 s (silent for 0 min): a plugin may be open, waiting",
         t0},
        {{2, 0}, true, t0, t0 + 86399, true,
         "agent: running but no answer in 1.5 s (silent for 1439 min): a plugin may be open, waiting", t0},
        {{2, 0}, true, t0, t0 + 86400, false, "agent: running but silent for 1440 min (24 h or more): replaced anyway",
         t0},
        // The clock went back: the silence starts again now.
        {{2, 0}, true, t0, t0 - 60, true,
         "agent: running but no answer in 1.5 s (silent for 0 min): a plugin may be open, waiting", t0 - 60},
    };
    for (const auto& c : cases) {
        // A copy, since dawBusyDecision writes the new start back into its argument.
        std::int64_t silent = c.silentBefore;
        const DawDecision decision = dawBusyDecision(c.answer, c.running, silent, c.now);
        EXPECT_EQ(decision.busy, c.busy) << c.reason;
        EXPECT_EQ(decision.reason, c.reason);
        EXPECT_EQ(silent, c.silentAfter) << c.reason;
    }
}

// The rule with the application's own hooks over the per-user file.
class DawBusyRule : public testing_support::MachineTest {
protected:
    // The lambdas read the fixture's members when they are called, so a test steers the next
    // dawBusy by changing answer, agentRunning or now. The silence goes through the real per-user
    // file, which lets a test read or rewrite what the rule keeps.
    void SetUp() override {
        auto& hooks = busyRuleHooks();
        hooks.agentServiceRunning = [this] { return agentRunning; };
        hooks.readSilentSince = [] { return readAgentSilentSince(); };
        hooks.writeSilentSince = [](const std::string& text) { writeAgentSilentSince(text); };
        hooks.log = [this](const std::string& line) { logged.push_back(line); };
        dawRuleSeams().agentAnswer = [this] { return answer; };
        dawRuleSeams().now = [this] { return now; };
    }
    void TearDown() override {
        // Hooks and seams outlive the test and their lambdas hold a pointer to this fixture, so
        // both must be emptied before it is destroyed.
        busyRuleHooks() = {};
        dawRuleSeams() = {};
    }

    AgentAnswer answer;
    bool agentRunning = true;
    std::int64_t now = 1700000000;
    std::vector<std::string> logged;
};

TEST_F(DawBusyRule, KeepsTheSilenceAcrossLaunchesAndLogsOnlyWithoutACount) {
    answer = {2, 0};
    EXPECT_TRUE(dawBusy(""));
    EXPECT_EQ(parseSilentSince(readAgentSilentSince()), 1700000000);
    ASSERT_EQ(logged.size(), 1u);

    // A later launch reads the same start of the silence from the file.
    now += 86399;
    EXPECT_TRUE(dawBusy(""));
    now += 1;
    EXPECT_FALSE(dawBusy(""));
    EXPECT_EQ(dawBusyReason(), "agent: running but silent for 1440 min (24 h or more): replaced anyway");
    // Answering not busy does not erase the start, so the next launch finds the day still over and
    // does not wait again.
    EXPECT_EQ(parseSilentSince(readAgentSilentSince()), 1700000000);

    // An earlier launch left the start of a silence 23 h 59 min 59 s ago.
    writeAgentSilentSince("1700000001\r\n");
    // Counted from the old start 1700000000 this moment would be 86400 s later and not busy, so
    // the expected true shows that each call takes the start from the file.
    now = 1700000001 + 86399;
    EXPECT_TRUE(dawBusy(""));
    now += 1;
    EXPECT_FALSE(dawBusy(""));

    answer = {0, 2};
    logged.clear();
    EXPECT_TRUE(dawBusy(""));
    EXPECT_TRUE(logged.empty());
    // A count ends the silence even when it leaves the rule busy; the file then reads as empty
    // text, not as "0".
    EXPECT_EQ(readAgentSilentSince(), "");

    answer = {0, 0};
    EXPECT_FALSE(dawBusy(""));
    EXPECT_EQ(dawBusyReason(), "no program with a Harbelle plugin open, per the agent");
    EXPECT_TRUE(logged.empty());
}

TEST_F(DawBusyRule, AStoppedAgentClearsTheSilenceAndANameAnswersAtOnce) {
    answer = {2, 0};
    EXPECT_TRUE(dawBusy(""));
    agentRunning = false;
    EXPECT_FALSE(dawBusy(""));
    EXPECT_EQ(readAgentSilentSince(), "");

    // Seen by name: the agent is not asked and the silence is left alone.
    agentRunning = true;
    answer = {2, 0};
    EXPECT_TRUE(dawBusy(""));
    const std::string silent = readAgentSilentSince();
    // Were the agent asked, this answer would clear the silence and give not busy, so the checks
    // below fail if the name stops deciding first.
    answer = {0, 0};
    EXPECT_TRUE(dawBusy("(known name)"));
    EXPECT_EQ(dawBusyReason(), "DAW seen by name (known name)");
    EXPECT_EQ(readAgentSilentSince(), silent);
}

TEST_F(DawBusyRule, WithoutHooksTheSilenceIsKeptInMemoryAndTheAgentTakenAsRunning) {
    busyRuleHooks() = {};
    answer = {0, 0};
    dawBusy("");  // clears what earlier tests left in memory
    answer = {2, 0};
    // An agent that does not run would give not busy here, so true shows that a missing
    // agentServiceRunning hook counts as running.
    EXPECT_TRUE(dawBusy(""));
    now += 86400;
    EXPECT_FALSE(dawBusy(""));
    EXPECT_EQ(readAgentSilentSince(), "");
}

// An install that is cancelled does not wait out the agent's 1.5 s, and
// what it did not wait for is no silence.
TEST_F(DawBusyRule, AQuestionCancelledBeforeTheAgentAnswersDecidesNothing) {
    answer = {2, 0};
    EXPECT_TRUE(dawBusy(""));
    const std::string silent = readAgentSilentSince();
    ASSERT_FALSE(silent.empty());
    // With the clock moved, a start written anew would differ from the saved one.
    now += 60;
    dawRuleSeams().agentAnswer = nullptr;  // the real question; no agent runs
    const std::atomic<bool> cancelled{true};
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(isDawRunning(&cancelled));
    // A full wait takes 1.5 s, so staying below 1 s shows that the flag cut it short.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    EXPECT_FALSE(dawBusySilent());
    EXPECT_EQ(readAgentSilentSince(), silent);
    EXPECT_EQ(logged.size(), 1u) << "nothing more is logged";
}

TEST_F(DawBusyRule, AProgramRunningUnderADawNameIsARunningDaw) {
    // With the agent reporting none, only the process name can turn the result to true.
    answer = {0, 0};
    EXPECT_FALSE(isDawRunning());
    ASSERT_EQ(platform::writeFileReplacing("C:\\Users\\Public\\set.als", "project"), 0u);
    testing_support::RunningDaw live("Ableton Live 12 Suite.exe", "C:\\Users\\Public\\set.als",
                                     platform::accessRead, platform::shareAll);
    ASSERT_TRUE(live.held()) << live.status();
    EXPECT_TRUE(isDawRunning());
    EXPECT_EQ(dawBusyReason(), "DAW seen by name (known name)");
    live.quit();
    EXPECT_FALSE(isDawRunning());
}

}  // namespace
}  // namespace torva::nexory
