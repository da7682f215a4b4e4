#include "agent/log/agent_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "agent/base/agent_files.h"
#include "agent/log/agent_log_line.h"
#include "agent/log/agent_log_request.h"
#include "agent/service/request_dispatcher.h"
#include "common/base/utc_time.h"
#include "common/names/names.h"
#include "tests/agent/agent_test_support.h"
#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;
using namespace agent_testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// 2024-03-05T06:07:08Z
constexpr std::int64_t someTime = 1709618828;

std::string logPath(std::string_view name) { return agentLogsFolder() + "\\" + std::string(name); }

std::uint64_t sizeOf(const std::string& path) { return platform::fileInfo(path)->size; }

TEST(AgentLogLineTest, EventLinesFollowTheGrammar) {
    EXPECT_EQ(agentLogLine("https", 8, "SERVEUR_DELAI_DEPASSE", someTime, 1234, "synth.pro", "TIMEOUT"),
              "2024-03-05T06:07:08Z https role=agent status=needsNetwork authorized=0 SERVEUR_DELAI_DEPASSE "
              "product=synth.pro reason=TIMEOUT ms=1234");
    // Values that break their rule: code "-", product and reason left out,
    // negative time not written, a large one capped.
    EXPECT_EQ(agentLogLine("usage", 99, "not a code", 0, -1, "_bad", "-"),
              "1970-01-01T00:00:00Z usage role=agent status=unknown authorized=0 -");
    EXPECT_THAT(agentLogLine("usage", 0, "", 0, 12345678901, "", ""), HasSubstr(" - ms=999999999"));
    EXPECT_EQ(isoUtcTime(-1), "1969-12-31T23:59:59Z");
}

TEST(AgentLogLineTest, GrammarCheck) {
    const std::string base = "2024-03-05T06:07:08Z catalogQuery role=nexory status=ok authorized=1 -";
    const std::string padded = base + " reason=" + std::string(400 - base.size() - 8, 'A');
    ASSERT_EQ(padded.size(), 400u);
    struct Case {
        std::string line;
        bool ok;
    };
    const Case cases[] = {
        {base, true},
        {base + " product=a.b_c-d reason=X_1 ms=12 account=ab-C9", true},
        {base + " account=abc", true},
        {padded, false},  // reason over 64 characters
        {base + " ms=5", true},
        {base + " ms=1234567890", false},
        {base + " ms=5 product=a", false},   // out of order
        {base + " ms=5 ms=6", false},        // twice
        {base + " account=a ms=5", false},   // account only last
        {base + " ", false},
        {base + "  ms=5", false},
        {"", false},
        {"2024-03-05 06:07:08Z catalogQuery role=nexory status=ok authorized=1 -", false},
        {"2024-03-05T06:07:08Z catalog_Query role=nexory status=ok authorized=1 -", false},
        {"2024-03-05T06:07:08Z catalogQuery role=nexory status=ok authorized=2 -", false},
        {"2024-03-05T06:07:08Z catalogQuery role=nexory status=ok authorized=1 bad", false},
        {"2024-03-05T06:07:08Z catalogQuery role=nexory status=ok authorized=1", false},
        {"2024-03-05T06:07:08Z catalogQuery role= status=ok authorized=1 -", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isAgentLogLine(c.line), c.ok) << c.line;

    // Exactly 400 bytes pass, 401 do not, though both keep every field rule.
    auto longest = [](std::size_t accountLength) {
        return "2024-03-05T06:07:08Z " + std::string(24, 's') + " role=" + std::string(16, 'r') + " status=" +
               std::string(24, 't') + " authorized=1 " + std::string(64, 'C') + " product=" + std::string(64, 'p') +
               " reason=" + std::string(64, 'R') + " ms=123456789 account=" + std::string(accountLength, 'a');
    };
    ASSERT_EQ(longest(56).size(), 400u);
    EXPECT_TRUE(isAgentLogLine(longest(56)));
    EXPECT_FALSE(isAgentLogLine(longest(57)));
}

TEST(AgentLogLineTest, FilterKeepsWellFormedLinesOfTheTail) {
    const std::string good1 = "2024-03-05T06:07:08Z hostQuery role=nexory status=ok authorized=0 2";
    const std::string good2 = "2024-03-05T06:07:09Z agentLog role=nexory status=ok authorized=1 -";
    const std::string text = "partial line\n" + good1 + "\r\nnot a line\n\n" + good2;
    EXPECT_EQ(filterLogTail(text, 1000), good1 + "\n" + good2 + "\n");
    // Cut inside good1: the tail starts at the next line.
    EXPECT_EQ(filterLogTail(text, text.size() - 20), good2 + "\n");
    EXPECT_EQ(filterLogTail(good1, 10), "");
}

class AgentLogFileTest : public testing_support::MachineTest {};

TEST_F(AgentLogFileTest, RotatesOncePastTheLimit) {
    const std::string line = agentLogLine("usage", 13, "USAGE_COUNTS_NOT_WRITTEN", someTime, -1, "", "");
    appendAgentLog(line);
    const std::string current = logPath("agent.log");
    ASSERT_TRUE(platform::fileExists(current));
    EXPECT_EQ(sizeOf(current), line.size() + 1);

    // Fill to exactly the limit: not rotated yet.
    const std::uint64_t missing = agentLogRotateSize - sizeOf(current);
    ASSERT_EQ(platform::appendToFile(current, std::string(missing - 1, 'x') + "\n"), platform::winerr::success);
    ASSERT_EQ(sizeOf(current), agentLogRotateSize);
    appendAgentLog(line);
    EXPECT_FALSE(platform::fileExists(logPath("agent.log.1")));
    EXPECT_EQ(sizeOf(current), agentLogRotateSize + line.size() + 1);

    // Past it: the next line moves the file over agent.log.1 first.
    appendAgentLog("second");
    EXPECT_EQ(sizeOf(logPath("agent.log.1")), agentLogRotateSize + line.size() + 1);
    EXPECT_EQ(*platform::readTextFile(current, 1000), "second\n");

    // A second rotation discards the first predecessor.
    ASSERT_EQ(platform::appendToFile(current, std::string(agentLogRotateSize, 'y')), platform::winerr::success);
    appendAgentLog("third");
    EXPECT_EQ(sizeOf(logPath("agent.log.1")), agentLogRotateSize + 7);
    EXPECT_EQ(*platform::readTextFile(current, 1000), "third\n");
}

// The log keeps its file between lines; whatever happens to the file or its
// folder meanwhile, the next line lands in "agent.log" under its name.
TEST_F(AgentLogFileTest, LinesFindTheFileAgainAfterItOrItsFolderWentAway) {
    const std::string current = logPath("agent.log");
    appendAgentLog("first");

    // Removed with its whole folder while the agent runs: made again.
    ASSERT_EQ(platform::removeTree(agentLogsFolder()), platform::winerr::success);
    appendAgentLog("second");
    EXPECT_EQ(*platform::readTextFile(current, 1000), "second\n");

    // Replaced by another file under the same name, or deleted alone.
    ASSERT_EQ(platform::writeFileReplacing(current, "other\n"), platform::winerr::success);
    appendAgentLog("third");
    EXPECT_EQ(*platform::readTextFile(current, 1000), "other\nthird\n");
    ASSERT_EQ(platform::deleteFile(current), platform::winerr::success);
    appendAgentLog("fourth");
    EXPECT_EQ(*platform::readTextFile(current, 1000), "fourth\n");

    // Renamed (by a user keeping it, or a tool): the renamed file keeps what
    // it held and the next line starts "agent.log" again.
    const std::string kept = logPath("agent-kept.log");
    ASSERT_EQ(platform::moveReplacing(current, kept), platform::winerr::success);
    appendAgentLog("renamed");
    EXPECT_EQ(*platform::readTextFile(kept, 1000), "fourth\n");
    EXPECT_EQ(*platform::readTextFile(current, 1000), "renamed\n");

    // Cut short by someone else: the size is the file's, not the one counted.
    ASSERT_EQ(platform::writeFileReplacing(current, std::string(agentLogRotateSize + 1, 'z')), platform::winerr::success);
    appendAgentLog("fifth");
    EXPECT_EQ(*platform::readTextFile(current, 1000), "fifth\n");
    EXPECT_EQ(sizeOf(logPath("agent.log.1")), agentLogRotateSize + 1);
}

TEST_F(AgentLogFileTest, TheAgentsFilesLieInItsServiceProfile) {
    EXPECT_EQ(agentLogsFolder(), std::string("C:\\Windows\\ServiceProfiles\\") + names::agentService + "\\AppData\\Local\\" + names::localDataFolderNames + "\\Logs");
    EXPECT_EQ(hostsFilePath(), std::string("C:\\Windows\\ServiceProfiles\\") + names::agentService + "\\AppData\\Local\\" + names::localDataFolderNames + "\\hosts");
    EXPECT_EQ(usageCountsPath(),
              std::string("C:\\Windows\\ServiceProfiles\\") + names::agentService + "\\AppData\\Local\\" + names::localDataFolderNames + "\\usage-counts");
}

class AgentLogRequestTest : public testing_support::MachineTest {
protected:
    AgentLogRequestTest() { context.service = std::make_shared<AgentService>(); }
    Reply ask(std::span<const std::uint8_t> payload = {}, PeerRole role = PeerRole::nexory) {
        return dispatchRequest(context, MessageType::agentLog, payload, role, peerOf("C:\\Nexory\\TorvaNexory.exe"));
    }
    DispatchContext context;
};

TEST_F(AgentLogRequestTest, AnswersTheWellFormedTailAndLogsItself) {
    setAgentLogObserver([](const std::string& line) { appendAgentLog(line); });
    const std::string event = agentLogLine("account", 0, "", someTime, -1, "", "");
    emitLogLine(event);
    emitLogLine("garbage that is no log line");
    const Reply first = ask();
    EXPECT_EQ(first.status, ReplyStatus::ok);
    EXPECT_TRUE(first.affirmative);
    EXPECT_EQ(first.agentVersion, names::version);
    EXPECT_EQ(textOf(first.payload), event + "\n");
    // The request's own line is written after the answer was read.
    const Reply second = ask();
    const std::string text = textOf(second.payload);
    EXPECT_THAT(text, StartsWith(event + "\n"));
    EXPECT_THAT(text, HasSubstr(" agentLog role=nexory status=ok authorized=1 -\n"));
    setAgentLogObserver({});
}

TEST_F(AgentLogRequestTest, RefusalsAndMissingFiles) {
    const tvrc::Bytes one{0};
    EXPECT_EQ(ask(one, PeerRole::host).status, ReplyStatus::denied);
    EXPECT_EQ(ask(one, PeerRole::host).code, "NEXORY_NOT_RECOGNISED");
    EXPECT_EQ(ask(one).status, ReplyStatus::protocolError);
    const Reply absent = ask();
    EXPECT_EQ(absent.status, ReplyStatus::storageError);
    EXPECT_EQ(absent.code, "AGENT_LOG_ABSENT");

    // Only the predecessor: its tail, status ok.
    const std::string line = agentLogLine("https", 8, "X", someTime, -1, "", "");
    ASSERT_EQ(platform::createFolders(agentLogsFolder()), platform::winerr::success);
    ASSERT_EQ(platform::appendToFile(logPath("agent.log.1"), line + "\n"), platform::winerr::success);
    const Reply only = ask();
    EXPECT_EQ(only.status, ReplyStatus::ok);
    EXPECT_EQ(textOf(only.payload), line + "\n");
    // An empty log is still ok.
    ASSERT_EQ(platform::deleteFile(logPath("agent.log.1")), platform::winerr::success);
    ASSERT_EQ(platform::appendToFile(logPath("agent.log"), ""), platform::winerr::success);
    const Reply empty = ask();
    EXPECT_EQ(empty.status, ReplyStatus::ok);
    EXPECT_TRUE(empty.payload.empty());
}

TEST_F(AgentLogRequestTest, LongLogsAnswerFromTheFirstWholeLineOfTheLast64KiB) {
    ASSERT_EQ(platform::createFolders(agentLogsFolder()), platform::winerr::success);
    std::string older;
    std::string newer;
    for (int i = 0; i < 1000; ++i)
        older += agentLogLine("https", 8, "OLD_" + std::to_string(i), someTime, -1, "", "") + "\n";
    for (int i = 0; i < 400; ++i)
        newer += agentLogLine("https", 8, "NEW_" + std::to_string(i), someTime, -1, "", "") + "\n";
    ASSERT_EQ(platform::appendToFile(logPath("agent.log.1"), older), platform::winerr::success);
    ASSERT_EQ(platform::appendToFile(logPath("agent.log"), newer), platform::winerr::success);
    const std::string both = older + newer;
    const std::string answer = textOf(ask().payload);
    EXPECT_LE(answer.size(), 65536u);
    // What the answer holds is exactly the lines after the first line feed
    // of the last 65536 bytes.
    const std::string lastBytes = both.substr(both.size() - 65536);
    EXPECT_EQ(answer, lastBytes.substr(lastBytes.find('\n') + 1));
    EXPECT_THAT(answer, HasSubstr("NEW_399\n"));
}

}  // namespace
