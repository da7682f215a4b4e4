// The bell's "Try again" of a self-update that failed, in the program as it
// is composed, against the real agent, the store double for the account and
// a second double as the download server, which counts what it serves: one
// press reads the feed and downloads the package once. The package is
// tampered with, so every pass downloads it and refuses it.
#include <algorithm>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "app/look/text_lookup.h"
#include "app/pages/home/notices.h"
#include "app/shell/shell.h"
#include "support/test_pki.h"
#include "support/update_server.h"
#include "tests/app/program/in_program_rig.h"

namespace {

using namespace torva::nexory;
namespace ts = testing_support;

constexpr const char* updateLog = "C:\\Users\\alice\\AppData\\Local\\TORVA\\Nexory\\Logs\\update.log";
constexpr const char* refused = "update: archive refused, ";

class UpdateRetryProgramTest : public program_tests::InProgramTest {
protected:
    void startStore() override {
        ts::trustTestRoots();
        InProgramTest::startStore();
        download.emplace(ts::downloadHost);
        release = ts::publishRelease(*download, "1.0.65", {{"app", ts::buildDir() / "TorvaNexory"}});
        ASSERT_EQ(release.packages.size(), 1u);
        ts::setUpdateFault(*download, "app", "tamper");
    }

    int refusals() {
        const std::string log = machineText(updateLog);
        int count = 0;
        for (auto at = log.find(refused); at != std::string::npos; at = log.find(refused, at + 1)) ++count;
        return count;
    }

    std::optional<ts::StoreDouble> download;
    ts::PublishedRelease release;
};

TEST_F(UpdateRetryProgramTest, OnePressOfTryAgainIsOnePass) {
    if (ranInside(std::chrono::seconds(240))) {
        // The start's own check, then the press: two of each.
        EXPECT_EQ(ts::timesServed(*download, release.feedPath), 2);
        EXPECT_EQ(ts::timesServed(*download, release.packages["app"].path), 2);
        return;
    }
    startProgram();
    signIn();
    const auto signedIn = std::chrono::steady_clock::now();
    ASSERT_TRUE(pumpUntil([&] { return refusals() == 1; }, 90000)) << machineText(updateLog);
    ASSERT_TRUE(pumpUntil([&] { return shell().currentSession().updateNotice.isNotEmpty(); }, 10000));
    pump(3000);  // whatever the failure sets going has run
    ASSERT_EQ(refusals(), 1) << machineText(updateLog);
    // As a user comes back to it: the last reading is over half a minute
    // old, so the window's return after the update reads the account again.
    pump(static_cast<int>(std::max<std::int64_t>(
        0, 32000 - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signedIn).count())));

    const auto notices = ui::collectNotices(shell().currentSession());
    const auto retry = std::find_if(notices.begin(), notices.end(),
                                    [](const ui::Notice& n) { return n.kind == ui::Notice::appUpdate; });
    ASSERT_NE(retry, notices.end());
    ASSERT_EQ(retry->action, ui::text(ui::Text::nexoryUpdateRetry)) << "the notice offers to try again";
    ASSERT_TRUE(shell().actions.runNotice);
    shell().actions.runNotice(*retry, false);

    ASSERT_TRUE(pumpUntil([&] { return refusals() == 2; }, 90000)) << machineText(updateLog);
    // Long enough for a second pass to have read the feed and downloaded.
    pump(20000);
    EXPECT_EQ(refusals(), 2) << machineText(updateLog);
}

}  // namespace
