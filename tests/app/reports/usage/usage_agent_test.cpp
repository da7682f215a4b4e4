// What the usage statistics take from the agent: the counts merged up to an
// acknowledged day, the usage token with its pending poll, and the small
// identifiers and facts of the circuits.
#include "app/reports/usage/usage_agent.h"

#include <gtest/gtest.h>

#include "app/reports/usage/usage_ids.h"

namespace {

using namespace torva::nexory;
using namespace torva::nexory::usage;

::usage::DayCounts counted(std::int64_t offline, std::int64_t opens = 0) {
    ::usage::DayCounts day;
    day.offline = offline;
    // The agent's key runs host, format, version, plugin. Each open counts for 60 seconds; with no
    // opens the day holds its offline count alone.
    if (opens > 0) day.counts[{"reaper", "vst3", "1.2.3", "alpha"}] = {opens, opens * 60, 0, 0, 0, 0, 0, 0};
    return day;
}

TEST(UsageAgentCounts, MergesTheClosedDaysAfterTheAcknowledgedOne) {
    const ::usage::DayMap counts{{"2026-03-05", counted(9, 9)},
                                 {"2026-03-06", counted(1, 2)},
                                 {"2026-03-07", counted(3)},
                                 {"2026-03-08", counted(5, 5)}};
    Days held;
    // The arguments after the counts are today, the last acknowledged day and the agent's own day.
    // The 5th is already acknowledged and the 8th is still running, so only the 6th and 7th are
    // merged, and the 7th is returned as the next day to acknowledge.
    const std::string ack = mergeAgentCounts(held, counts, "2026-03-08", "2026-03-05", "2026-03-08");
    EXPECT_EQ(ack, "2026-03-07");
    ASSERT_EQ(held.size(), 2u);
    EXPECT_TRUE(held.at("2026-03-06").fromAgent);
    EXPECT_EQ(held.at("2026-03-06").agentOffline, 1);
    // The held key runs the other way round from the agent's: plugin, version, format, host.
    // Mixing the two orders would compile, as all four are strings.
    const auto& use = held.at("2026-03-06").plugins.at({"alpha", "1.2.3", "vst3", "reaper"});
    EXPECT_EQ(use.opens, 2);
    EXPECT_EQ(use.seconds, 120);
    EXPECT_EQ(held.at("2026-03-07").agentOffline, 3);

    // Read again on the same day: nothing new is merged.
    const Days before = held;
    // Merging adds to what is held, so the returned day must be passed back as the acknowledged
    // one. Otherwise the offline count of the 6th would go from 1 to 2.
    EXPECT_EQ(mergeAgentCounts(held, counts, "2026-03-08", ack, "2026-03-08"), "2026-03-07");
    EXPECT_EQ(held.at("2026-03-06").agentOffline, before.at("2026-03-06").agentOffline);
}

TEST(UsageAgentCounts, TheLatestCountedDayBoundsTheAcknowledgement) {
    Days held;
    // The 7th is closed too, but the agent gave nothing for it. Stopping at the 6th leaves the 7th
    // open to a later merge.
    EXPECT_EQ(mergeAgentCounts(held, {{"2026-03-06", counted(1)}}, "2026-03-08", "", "2026-03-08"), "2026-03-06");
    EXPECT_EQ(held.at("2026-03-06").agentOffline, 1);
    // No counts at all: the day before the agent's day.
    EXPECT_EQ(mergeAgentCounts(held, {}, "2026-03-08", "2026-03-01", "2026-03-08"), "2026-03-07");
    // An agent day later than today counts as today; never below since.
    EXPECT_EQ(mergeAgentCounts(held, {}, "2026-03-08", "", "2026-03-20"), "2026-03-07");
    // The day before the agent's day would be the 2nd, but the acknowledged 7th is later and wins,
    // so the acknowledgement never moves back.
    EXPECT_EQ(mergeAgentCounts(held, {}, "2026-03-08", "2026-03-07", "2026-03-03"), "2026-03-07");
}

TEST(UsageAgentCounts, ADayWith128EntriesTakesNoNewAgentKeys) {
    Days held;
    for (int i = 0; i < 128; ++i) held["2026-03-06"].plugins[{"p" + std::to_string(i), "1.0", "vst3", "reaper"}] = {1, 1};
    ::usage::DayCounts day;
    // This plugin is already among the 128, so its 4 opens are added to the 1 held and make 5. The
    // next key is new and is dropped, which keeps the day at 128.
    day.counts[{"reaper", "vst3", "1.0", "p0"}] = {4, 4, 0, 0, 0, 0, 0, 0};
    day.counts[{"reaper", "vst3", "1.0", "new"}] = {4, 4, 0, 0, 0, 0, 0, 0};
    mergeAgentCounts(held, {{"2026-03-06", day}}, "2026-03-08", "", "2026-03-08");
    EXPECT_EQ(held.at("2026-03-06").plugins.size(), 128u);
    EXPECT_EQ(held.at("2026-03-06").plugins.at({"p0", "1.0", "vst3", "reaper"}).opens, 5);
}

// A scripted agent: replies in turn, a clock that the pauses move.
struct ScriptedAgent {
    std::vector<Reply> replies;
    std::size_t asked = 0;
    std::int64_t clock = 0;
    std::atomic<bool>* stopAfterPause = nullptr;

    AgentLine line() {
        AgentLine l;
        // The functions capture this object, so it must outlive the line made from it. Every line
        // from the same agent shares its reply position and its clock.
        l.request = [this](MessageType type, std::vector<std::uint8_t> payload, int timeoutMs, const std::atomic<bool>*) {
            EXPECT_EQ(timeoutMs, 4000);
            lastType = type;
            lastPayload.assign(payload.begin(), payload.end());
            // After the last reply is reached it is given again without end. The list must hold at
            // least one reply: with none, size() - 1 would wrap round to a huge index.
            const Reply r = replies[std::min(asked, replies.size() - 1)];
            ++asked;
            return r;
        };
        l.steadyMs = [this] { return clock; };
        l.pause = [this](int ms) {
            EXPECT_EQ(ms, 500);
            // Only the scripted clock moves, so a wait of 30 seconds takes no real time.
            clock += ms;
            // Sets the stop during the pause, the moment when a real shutdown would most likely
            // meet a waiting poll.
            if (stopAfterPause) stopAfterPause->store(true);
        };
        return l;
    }
    MessageType lastType{};
    std::string lastPayload;
};

Reply reply(ReplyStatus status, const std::string& code, const std::string& payload = {}, const std::string& account = {}) {
    Reply r;
    r.status = status;
    // Affirmative follows from the status, so a scripted reply cannot contradict itself.
    r.affirmative = status == ReplyStatus::ok;
    r.code = code;
    r.payload.assign(payload.begin(), payload.end());
    r.account = account;
    return r;
}

TEST(UsageAgentToken, AnOldAgentIsNeverAsked) {
    ScriptedAgent agent;
    agent.replies = {reply(ReplyStatus::ok, "", "tok")};
    // The scripted agent would give a token if asked, so the zero count below shows that the
    // version alone decides. 1.0.47 is refused here and 1.0.48 is asked in the next test.
    const TokenAnswer answer = agentToken("1.0.47", nullptr, agent.line());
    EXPECT_EQ(agent.asked, 0u);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.error, "agent 1.0.47 gives no usage token");
}

TEST(UsageAgentToken, PollsWhilePendingForThirtySecondsAtMost) {
    ScriptedAgent agent;
    agent.replies = {reply(ReplyStatus::pending, "EN_COURS")};
    // The single pending reply repeats for ever, so only the clock can end the poll: 30000 / 500 =
    // 60 pauses, and one question before them.
    const TokenAnswer answer = agentToken("1.0.48", nullptr, agent.line());
    EXPECT_EQ(agent.asked, 61u);  // the first, then one every 500 ms up to 30 s
    EXPECT_EQ(agent.clock, 30000);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.error, "pending EN_COURS");
    EXPECT_EQ(agent.lastType, MessageType::usageToken);
    EXPECT_TRUE(agent.lastPayload.empty());
}

TEST(UsageAgentToken, AStopEndsTheWaitAtTheNextStep) {
    ScriptedAgent agent;
    std::atomic<bool> stop{false};
    agent.stopAfterPause = &stop;
    agent.replies = {reply(ReplyStatus::pending, "EN_COURS")};
    agentToken("1.0.64", &stop, agent.line());
    // The stop is seen after the first pause and before a second question.
    EXPECT_EQ(agent.asked, 1u);
}

TEST(UsageAgentToken, GivesTheTokenOrNamesTheFailure) {
    ScriptedAgent agent;
    agent.replies = {reply(ReplyStatus::pending, "EN_COURS"), reply(ReplyStatus::ok, "", "abc.DEF-1_", "ada@example.test")};
    // Version 2.0.0 passes although its last number is below 48: the numbers are compared from the
    // left.
    const TokenAnswer got = agentToken("2.0.0", nullptr, agent.line());
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.token, "abc.DEF-1_");
    EXPECT_EQ(got.account, "ada@example.test");

    struct Case {
        Reply reply;
        int status;
        const char* error;
    };
    // The error is the status name and the code, with "-" for a code that is empty or not a code
    // word. A denial gives 2 and the other failures 1. An ok without a token in its payload is a
    // failure as well.
    const Case cases[] = {
        {reply(ReplyStatus::needsLogin, "ACCOUNT_NOT_CONNECTED"), 1, "needsLogin ACCOUNT_NOT_CONNECTED"},
        {reply(ReplyStatus::denied, "USAGE_UNAVAILABLE"), 2, "denied USAGE_UNAVAILABLE"},
        {reply(ReplyStatus::agentMissing, "not a code word"), 1, "agentMissing -"},
        {reply(ReplyStatus::ok, "", ""), 1, "ok -"},  // no token in the payload
    };
    for (const auto& c : cases) {
        // A new agent for each case, since the reply position and the clock carry on from one call
        // to the next.
        ScriptedAgent one;
        one.replies = {c.reply};
        const TokenAnswer answer = agentToken("1.0.64", nullptr, one.line());
        EXPECT_EQ(answer.status, c.status) << c.error;
        EXPECT_EQ(answer.error, c.error);
        EXPECT_TRUE(answer.token.empty());
    }
}

TEST(UsageAgentCounts, AsksWithTheCommandAndLogsOnlyTheFirstFailure) {
    // A clear ignores the day it is given; a read without a day writes "-" in its place.
    EXPECT_EQ(agentCommand(true, "2026-03-01"), "usage/1 clear");
    EXPECT_EQ(agentCommand(false, ""), "usage/1 read -");
    EXPECT_EQ(agentCommand(false, "2026-03-01"), "usage/1 read 2026-03-01");

    ScriptedAgent agent;
    agent.replies = {reply(ReplyStatus::ok, "USAGE_V1", "usage/1 2026-03-08\n")};
    std::vector<std::string> lines;
    const auto log = [&](const std::string& line) { lines.push_back(line); };
    const AgentAnswer read = agentCounts("1.0.64", "usage/1 read -", agent.line(), log);
    // Status 2 comes with the agent's text, 1 means the agent failed to answer, and 0 means it is
    // too old.
    EXPECT_EQ(read.status, 2);
    EXPECT_EQ(read.text, "usage/1 2026-03-08\n");
    EXPECT_EQ(agent.lastType, MessageType::usageQuery);
    EXPECT_EQ(agent.lastPayload, "usage/1 read -");
    EXPECT_EQ(agentCounts("1.0.47", "usage/1 read -", agent.line(), log).status, 0);

    agent.replies = {reply(ReplyStatus::timeout, "")};
    EXPECT_EQ(agentCounts("1.0.64", "usage/1 clear", agent.line(), log).status, 1);
    EXPECT_EQ(agentCounts("1.0.64", "usage/1 clear", agent.line(), log).status, 1);
    // Both calls fail but only one line is logged. The line and the log function are passed anew
    // each time, so the memory of the first failure is kept by the code under test and not in its
    // arguments.
    EXPECT_EQ(lines, std::vector<std::string>{"usage: the agent did not give its counts (timeout), nothing counted this minute"});
}

TEST(UsageIds, OneRuleForEveryUsageId) {
    EXPECT_TRUE(isUsageId("0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d"));
    EXPECT_TRUE(isUsageId("0b7e8a2c-5d1f-4a3b-bc2d-1e2f3a4b5c6d"));
    EXPECT_FALSE(isUsageId("0b7e8a2c-5d1f-4a3b-cc2d-1e2f3a4b5c6d"));  // variant digit
    EXPECT_FALSE(isUsageId("0b7e8a2c-5d1f-3a3b-9c2d-1e2f3a4b5c6d"));  // version digit
    EXPECT_FALSE(isUsageId("0B7E8A2C-5D1F-4A3B-9C2D-1E2F3A4B5C6D"));
    // One hyphen is missing and one digit added, so the length is still 36 and only the place of
    // the hyphens is wrong.
    EXPECT_FALSE(isUsageId("0b7e8a2c5d1f-4a3b-9c2d-1e2f3a4b5c6d0"));
}

TEST(UsageIds, AccountIdsIgnoreCaseAndSurroundingSpace) {
    const std::string id = accountId("Ada@Example.test");
    EXPECT_TRUE(isAccountId(id));
    EXPECT_EQ(accountId("  ada@example.TEST \n"), id);
    EXPECT_NE(accountId("bob@example.test"), id);
    // Blank text gives no identifier at all, so it cannot pass for an account.
    EXPECT_EQ(accountId("   "), "");
    // Two 64-bit hashes of 16 hex digits each, side by side. The fixed value pins the method: any
    // change to it would give every known account a new identifier.
    EXPECT_EQ(id, "8858ac9fa6111859" "58e7a28a49613fe9");  // FNV-1a 64 with the standard basis, then the second
}

TEST(UsageIds, PseudonymLineAndMachineFacts) {
    // More than one space may stand between the identifier and the time.
    const auto file = parseIdFile("0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d  1700000000");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->drawnAt, 1700000000);
    EXPECT_FALSE(parseIdFile("0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d"));
    EXPECT_FALSE(parseIdFile("0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d 0"));
    EXPECT_FALSE(parseIdFile("0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d x1"));
    // Twenty digits do not fit 64 bits; the line is refused, not cut to the largest number.
    EXPECT_FALSE(parseIdFile("0b7e8a2c-5d1f-4a3b-9c2d-1e2f3a4b5c6d 99999999999999999999"));
    EXPECT_FALSE(parseIdFile("0b7e8a2c-5d1f-4a3b-cc2d-1e2f3a4b5c6d 5"));

    EXPECT_EQ(archName("x64"), "x86_64");
    EXPECT_EQ(archName("x86_64"), "x86_64");
    EXPECT_EQ(archName("arm64"), "arm64");
    // An architecture without a known name gives an empty text, while an unlisted language gives
    // "other".
    EXPECT_EQ(archName("x86"), "");
    // The space in front and the region are ignored.
    EXPECT_EQ(languageName(" fr-CA"), "fr");
    EXPECT_EQ(languageName("pt-BR"), "other");
    EXPECT_EQ(languageName("EN-gb"), "en");
}

}  // namespace
