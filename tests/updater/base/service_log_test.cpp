#include "updater/base/service_log.h"

#include <sstream>

#include "updater/run/outcome.h"
#include "tests/updater/updater_fixture.h"

namespace {

using namespace torva::nexory::updates;
using updater_testing::updatesPath;

class ServiceLogTest : public updater_testing::UpdaterTest {};

std::string inUpdates(const std::string& name) { return std::string(updatesPath) + "\\" + name; }

std::vector<std::string> logTexts(const std::string& file) {
    std::vector<std::string> texts;
    auto text = platform::readTextFile(file, 1 << 20);
    if (!text) return texts;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) texts.push_back(line.substr(20));  // past the stamp
    return texts;
}

TEST(StampedLine, CutsReplacesAndNumbers) {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    EXPECT_EQ(stampedLine(t, "run ok", 0), "2024-01-02 03:04:05 run ok");
    EXPECT_EQ(stampedLine(t, "run ok", 5), "2024-01-02 03:04:05 run ok 5");
    EXPECT_EQ(stampedLine(t, "x", 0x80070005u), "2024-01-02 03:04:05 x 2147942405");
    EXPECT_EQ(stampedLine(t, "a\tb\xc3\xa9", 0), "2024-01-02 03:04:05 a?b??");
    EXPECT_EQ(stampedLine(t, std::string(200, 'z'), 0).size(), 20u + 120u);
}

TEST_F(ServiceLogTest, ServiceLogRotatesPastItsLimitAndKeepsEveryLine) {
    const std::string log = inUpdates("service.log");
    ASSERT_EQ(platform::writeFileReplacing(log, std::string(65535, 'a')), platform::winerr::success);
    serviceLog("run first");
    EXPECT_GT(platform::fileInfo(log)->size, 65535u);  // 65535 bytes: appended
    ASSERT_EQ(platform::writeFileReplacing(log + ".1", "older"), platform::winerr::success);
    serviceLog("run second", 7);
    EXPECT_EQ(logTexts(log), std::vector<std::string>{"run second 7"});
    EXPECT_EQ(platform::readTextFile(log + ".1", 1 << 20)->substr(0, 3), "aaa");

    // Every line of a long run is logged, then its exit line.
    Outcome outcome;
    outcome.code = 21;
    for (int i = 0; i < 30; ++i) outcome.lines.push_back("line " + std::to_string(i));
    outcome.appendRunLog();
    const auto texts = logTexts(log);
    ASSERT_EQ(texts.size(), 32u);
    EXPECT_EQ(texts[21], "run line 20");
    EXPECT_EQ(texts.back(), "run exit 21");

    // Nothing to do: nothing logged. Busy: its line and the exit line.
    Outcome nothing;
    nothing.lines = {"nothing-pending"};
    nothing.appendRunLog();
    EXPECT_EQ(logTexts(log).size(), 32u);
    Outcome busy;
    busy.code = 13;
    busy.lines = {"rejected busy"};
    busy.appendRunLog();
    const auto after = logTexts(log);
    EXPECT_EQ(std::vector<std::string>(after.end() - 2, after.end()),
              (std::vector<std::string>{"run rejected busy", "run exit 13"}));
}

TEST_F(ServiceLogTest, NoLoggingThroughAFolderOrWhenUpdatesIsOpen) {
    const std::string log = inUpdates("service.log");
    ASSERT_EQ(platform::createFolder(log), platform::winerr::success);
    serviceLog("run lost");
    EXPECT_EQ(platform::entryKind(log), platform::EntryKind::folder);
    ASSERT_EQ(platform::removeFolder(log), platform::winerr::success);
    chmodHost(updatesPath, 0777);
    serviceLog("run lost");
    EXPECT_EQ(platform::entryKind(log), platform::EntryKind::missing);
}

TEST_F(ServiceLogTest, ResultFileIsReplacedOrRemovedButNeverLeftStale) {
    const std::string result = inUpdates("last-result.txt");
    Outcome first;
    first.lines = {"install-vst3-A.vst3 installed", "repair acl-pending repaired"};
    first.writeLastResult(updatesPath);
    EXPECT_EQ(platform::readTextFile(result, 4096).value(), "install-vst3-A.vst3 installed\nrepair acl-pending repaired\n");
    EXPECT_EQ(platform::entryKind(inUpdates("last-result.writing")), platform::EntryKind::missing);

    // The new answer cannot be written: the old one must not pass for it.
    ASSERT_EQ(platform::createFolder(inUpdates("last-result.writing")), platform::winerr::success);
    Outcome second;
    second.lines = {"nothing-pending"};
    second.writeLastResult(updatesPath);
    EXPECT_EQ(platform::entryKind(result), platform::EntryKind::missing);
    ASSERT_EQ(platform::removeFolder(inUpdates("last-result.writing")), platform::winerr::success);

    // Nor can it be moved into place.
    ASSERT_EQ(platform::createFolders(result + "\\blocked"), platform::winerr::success);
    second.writeLastResult(updatesPath);
    EXPECT_EQ(platform::entryKind(inUpdates("last-result.writing")), platform::EntryKind::missing);
    ASSERT_EQ(platform::removeTree(result), platform::winerr::success);

    // An "Updates" folder users can write gets no result file at all.
    chmodHost(updatesPath, 0777);
    second.writeLastResult(updatesPath);
    EXPECT_EQ(platform::entryKind(result), platform::EntryKind::missing);
}

}  // namespace
