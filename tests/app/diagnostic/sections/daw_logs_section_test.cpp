// The DAW logs section over a DAW's files: recent logs with their telling
// lines, lists and databases with the maker's plug-ins, and the short wait
// for the plug-ins section's names.
#include <gtest/gtest.h>

#include <chrono>

#include "app/diagnostic/readers/daw_files.h"
#include "app/diagnostic/sections/sections.h"
#include "tests/app/diagnostic/probe_test_support.h"

namespace {

using namespace diagnostic_tests;

class DawLogsSection : public ProbeTest {
protected:
    juce::var run() {
        d::dawLogs(env, section);
        const std::lock_guard guard(section.lock);
        return section.data.clone();
    }
};

TEST_F(DawLogsSection, RecentLogsAndListsOfTheMakersPlugins) {
    const std::string folder = "C:\\Users\\alice\\AppData\\Roaming\\REAPER\\";
    const std::string line = juce::Time::getCurrentTime().formatted("%Y-%m-%d %H:%M:%S").toStdString() +
                             " Sonwick.vst3 failed to load\n";
    write(folder + "old.log", line, 31 * 24 * 60);
    write(folder + "recent.log", line, 29 * 24 * 60);
    std::string big(20 * 1048576 - line.size(), 'x');
    big[100] = '\n';
    write(folder + "big.log", big + line);
    const std::string scan = "1 \"C:\\VST3\\Other.vst3\" x y failed\n";
    write(folder + "scan.db", scan, 90 * 24 * 60);
    env.dawLogs = {{"REAPER", d::File(folder + "old.log"), 0},      {"REAPER", d::File(folder + "recent.log"), 0},
                   {"REAPER", d::File(folder + "big.log"), 0},      {"REAPER", d::File(folder + "missing.ini"), 1},
                   {"REAPER", d::File("\\\\server\\blocked.ini"), 1}, {"REAPER", d::File(folder + "scan.db"), 3}};
    {
        const std::lock_guard guard(env.lock);
        env.ownPluginNames = {"Sonwick"};
    }
    env.ownNamesReady = true;

    const auto started = std::chrono::steady_clock::now();
    const juce::var data = run();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));  // no wait for ready names

    const juce::var listed = data["listed"];
    ASSERT_EQ(listed.size(), 3) << jsonOf(listed);
    EXPECT_EQ(d::textOf(listed[0]["file"]), folder + "recent.log");
    EXPECT_EQ(jsonOf(listed[0]["sizeKb"]), "0");
    ASSERT_EQ(listed[0]["lines"].size(), 1);
    EXPECT_NE(d::textOf(listed[0]["lines"][0]).find("Sonwick"), std::string::npos);
    EXPECT_EQ(jsonOf(listed[1]["sizeKb"]), "20480");
    EXPECT_EQ(jsonOf(listed[2]["lines"]), "{\"unreadable\": \"protected\"}");
    EXPECT_EQ(d::textOf(listed[2]["file"]), "\\\\server\\blocked.ini");

    const juce::var blocked = data["blocked"];
    ASSERT_EQ(blocked.size(), 1);
    EXPECT_EQ(jsonOf(blocked[0]["total"]), std::to_string(d::ownPluginsInScanList(scan, {"Sonwick"}).count));
    EXPECT_EQ(jsonOf(blocked[0]["ours"]), "[]");
    EXPECT_TRUE(blocked[0].getDynamicObject()->hasProperty("modified"));
}

TEST_F(DawLogsSection, NoWaitOnceTheRunHasStopped) {
    env.stop = true;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(jsonOf(run()), "{\"listed\": [], \"blocked\": []}");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

}  // namespace
