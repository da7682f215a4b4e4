// The installation link series against a scripted agent: pending answers
// waited out, the marker written for a link made or refused, and the
// series' flags.
#include "app/core/installation_link.h"

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "support/temp_machine.h"

namespace {

using namespace torva::nexory;

// Only status and code are set, the two values on which these tests make the marker depend.
Reply reply(ReplyStatus status, const char* code) {
    Reply r;
    r.status = status;
    r.code = code;
    return r;
}

class InstallationLinkTest : public testing_support::MachineTest {
protected:
    // Runs a series whose agent answers `pending` times "pending" and then `last`.
    void run(int pending, Reply last) {
        // The counters start over for each run, but the marker file and the series' stop flag do
        // not: a test with several runs has to delete the marker itself.
        calls = 0;
        waits = 0;
        // Set by the caller before the series starts; linkInstallation clears it however the
        // series ends, which is checked after each run.
        series.inProgress = true;
        LinkRequest request;
        request.payload = {1, 2, 3};
        request.markerText = "ada@example.test 1.0.64";
        request.markerFile = marker;
        request.agent = [&, pending, last](MessageType type, std::vector<std::uint8_t> payload, int ms,
                                           const std::atomic<bool>*) {
            EXPECT_EQ(type, MessageType::installationLink);
            EXPECT_EQ(payload, (std::vector<std::uint8_t>{1, 2, 3}));
            EXPECT_EQ(ms, 4000);
            // With pending = 3, calls 1 to 3 answer "pending" and call 4 gives the last answer.
            return ++calls <= pending ? reply(ReplyStatus::pending, "EN_COURS") : last;
        };
        request.wait = [&](std::chrono::milliseconds d) {
            EXPECT_EQ(d.count(), 1500);
            // Counts instead of sleeping, so a long series takes no real time.
            ++waits;
        };
        linkInstallation(series, std::move(request));
        EXPECT_FALSE(series.inProgress.load());
    }

    const std::string marker = "C:\\Users\\Public\\installation-linked";
    LinkSeries series;
    int calls = 0, waits = 0;
};

TEST_F(InstallationLinkTest, ALinkMadeOrRefusedWritesTheMarker) {
    ASSERT_EQ(platform::createFolders("C:\\Users\\Public"), platform::winerr::success);
    run(3, reply(ReplyStatus::ok, "LIEN_FAIT"));
    EXPECT_EQ(calls, 4);
    // One wait between two attempts, none after the final answer: 4 calls, 3 waits.
    EXPECT_EQ(waits, 3);
    EXPECT_EQ(*platform::readTextFile(marker, 1024), "ada@example.test 1.0.64\r\n");

    ASSERT_EQ(platform::deleteFile(marker), platform::winerr::success);
    // A refusal is final too, so it leaves the marker just as a link made does.
    run(0, reply(ReplyStatus::denied, "LINK_REFUSED"));
    EXPECT_TRUE(platform::fileExists(marker));
}

TEST_F(InstallationLinkTest, OtherEndsLeaveNoMarker) {
    run(0, reply(ReplyStatus::ok, "AUTRE"));
    EXPECT_FALSE(platform::fileExists(marker));
    // The status and the code must fit together: here the code is the right one, but the status is
    // not ok.
    run(0, reply(ReplyStatus::needsNetwork, "LIEN_FAIT"));
    EXPECT_FALSE(platform::fileExists(marker));
    // Twenty pending answers end the series.
    run(100, reply(ReplyStatus::ok, "LIEN_FAIT"));
    // The agent would go on to answer "pending" 100 times; the series gives up after 20, before
    // the good answer is reached.
    EXPECT_EQ(calls, 20);
    EXPECT_FALSE(platform::fileExists(marker));
}

TEST_F(InstallationLinkTest, AStopEndsTheSeriesBetweenAttempts) {
    series.stop = true;
    run(0, reply(ReplyStatus::ok, "LIEN_FAIT"));
    // The flag is looked at before the first attempt too, so the agent is not asked at all.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(platform::fileExists(marker));
}

}  // namespace
